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
    // The file split into lines, each kept as its raw bytes (line break removed) so that
    // lines we do not touch are written back exactly as they were.
    struct Content
    {
        QByteArray byteOrderMark;
        QList<QByteArray> lines;
        QByteArray lineBreak = "\n";
    };

    // Empty content for a missing file; nullopt for a file that exists but cannot be read.
    std::optional<Content> load() const;
    void store(const Content &content) const;
    std::optional<QString> rawValue(const QString &section, const QString &key) const;
    [[noreturn]] void throwWriteError() const;

    QString m_path;
};
