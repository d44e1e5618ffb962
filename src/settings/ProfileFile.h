#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The settings file: an INI text file read and written by the rules users' files already
// follow (case-blind names, quotes stripped, decimal or $/x/0x hexadecimal integers, every
// other line kept). Nothing is cached: each call reads the file as it is on disk now.
class ProfileFile
{
public:
    explicit ProfileFile(const QString &path);

    QString path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // Each write replaces the file atomically. Throws AppError("Unable to write to <path>").
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);

private:
    // One line of the file as its raw bytes, and the line break that ended it ("\n", "\r\n",
    // or nothing for a last line without one), so that lines we do not touch are written back
    // exactly as they were.
    struct Line
    {
        QByteArray text;
        QByteArray lineBreak;
    };

    struct Content
    {
        QByteArray byteOrderMark;
        QList<Line> lines;

        // Inserts `text` at `index` with the line break of the line before it, giving that
        // line a break first when it had none.
        void insert(qsizetype index, const QByteArray &text);
    };

    // Empty content for a missing file; nullopt for a file that exists but cannot be read.
    std::optional<Content> load() const;
    void store(const Content &content) const;
    std::optional<QString> rawValue(const QString &section, const QString &key) const;
    [[noreturn]] void throwWriteError() const;

    QString m_path;
};
