#pragma once

#include <QString>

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
    QString m_path;
};
