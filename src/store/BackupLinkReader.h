#pragma once

#include "store/LinkImportSource.h"

#include <QString>
#include <QTimeZone>

#include <memory>

class LinkSnapshot;

// The rows of a link table's file made by a backup, read as link records for a merge. Only a
// file that is an SQLite database holding "LinkTable" with every column of the table is read:
// anything else is refused when the reader is made, with an AppError that names the file.
class BackupLinkReader : public LinkImportSource
{
public:
    explicit BackupLinkReader(const QString &path);
    ~BackupLinkReader() override;

    // Throws AppError, naming `path`, unless it is a link table's file.
    static void check(const QString &path);
    // Whether `path` begins as an SQLite database does (nothing more is looked at).
    static bool isDatabase(const QString &path);

    bool next(Record &record) override;
    QString error() const override { return {}; }
    qint64 done() const override { return m_done; }   // rows
    qint64 total() const override;

private:
    std::unique_ptr<LinkSnapshot> m_rows;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    qint64 m_done = 0;
};
