#pragma once

#include "sync/SyncEntry.h"

#include <QHash>
#include <QList>

#include <memory>

class SqliteDatabase;
class SqliteStatement;

// The synced columns of "LinkTable" on the sync's own connection, inside its transaction:
// every row read at once, and rows written by ID. Picture is left as it is.
class SyncTableRows
{
public:
    explicit SyncTableRows(SqliteDatabase &db);
    ~SyncTableRows();

    // Every row's fields by ID; `ids` in ID order.
    void readAll(QHash<qlonglong, SyncFields> &rows, QList<qlonglong> &ids);

    qlonglong insert(const SyncFields &fields);
    void update(qlonglong id, const SyncFields &fields);
    void remove(qlonglong id);

private:
    void bindFields(SqliteStatement &statement, const SyncFields &fields);

    SqliteDatabase &m_db;
    std::unique_ptr<SqliteStatement> m_insert;
    std::unique_ptr<SqliteStatement> m_update;
    std::unique_ptr<SqliteStatement> m_delete;
};
