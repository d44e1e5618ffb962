#pragma once

#include <QString>

#include <memory>

class SqliteDatabase;
class SqliteStatement;

// The rows of "LinkTable" as the file holds them at one moment, for a long read beside the
// open table (on another thread too): a connection of its own inside one read transaction,
// held until the object goes. The table's file is in write-ahead-log mode (LinkTable), so
// commits meanwhile, the program's own and other programs', go on and are not seen here; a
// file still in rollback-journal mode refuses them while the read lasts. A write in progress is
// waited for when it starts. Engine failures throw DatabaseError.
class LinkSnapshot
{
public:
    explicit LinkSnapshot(const QString &databasePath);
    ~LinkSnapshot();
    LinkSnapshot(const LinkSnapshot &) = delete;
    LinkSnapshot &operator=(const LinkSnapshot &) = delete;

    qint64 rowCount() const { return m_rowCount; }

    // Steps to the next row in ID order; false past the last. Its columns, in LinkSchema's
    // order, are read from row() until the next step.
    bool next();
    const SqliteStatement &row() const { return *m_rows; }

private:
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<SqliteStatement> m_rows;
    qint64 m_rowCount = 0;
};
