#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A program file's version information, read back from the block VersionBlock.h places in it.
class VersionInfo
{
public:
    using Version = std::array<quint16, 4>;

    struct Translation
    {
        quint16 language = 0;
        quint16 codePage = 0;
    };

    // Nullopt when the file cannot be read or carries no sound version block.
    static std::optional<VersionInfo> fromFile(const QString &path);
    static std::optional<VersionInfo> fromBlock(QByteArrayView block);

    // Eight upper-case hexadecimal digits, language first: "040904E4".
    static QString translationKey(const Translation &translation);

    Version fileVersion() const { return m_fileVersion; }
    Version productVersion() const { return m_productVersion; }
    QList<Translation> translations() const { return m_translations; }

    // The string `name` of the string table `translationKey`; a null text when there is none.
    QString stringValue(const QString &translationKey, const QString &name) const;

private:
    VersionInfo() = default;

    Version m_fileVersion {};
    Version m_productVersion {};
    QList<Translation> m_translations;
    QHash<QString, QString> m_strings; // translation key + '\\' + name
};

// The version text of the program file at `path`: its first translation's "FileVersion"
// string when present and not empty, else the fixed file version as "%d.%d.%d.%d"; the empty
// text when the file has no version block or cannot be read.
QString VersionText(const QString &path);

// What the main window and the about box show before the version text (two blanks).
inline constexpr char VersionLabelPrefix[] = "Ver  ";
