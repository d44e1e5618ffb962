#pragma once

#include "sync/SyncState.h"

#include <QHash>
#include <QSet>
#include <QString>

class SqliteDatabase;

// How far this computer has read another's files.
struct SyncFileMark
{
    qint64 snapshot = 0;    // generation of the last snapshot read
    qint64 generation = 0;  // of the journal being read
    qint64 offset = 0;      // in that journal, past the last whole line read
    bool operator==(const SyncFileMark &) const = default;
};

// The sync's own tables beside "LinkTable" in the same file, which stays as it is:
// "SyncRows" (each row's sync id, its latest entry and the table row standing for it) and
// "SyncFiles" (a SyncFileMark for each other computer). Read whole at start; written in the
// caller's transaction, so that they change together with the table rows.
class SyncStateStore
{
public:
    explicit SyncStateStore(SqliteDatabase &db);

    // Makes the tables when missing.
    void create();
    void load(SyncState &state, QHash<QString, qlonglong> &rowOf, QHash<QString, SyncFileMark> &marks);

    // `rowOf` value 0: no table row.
    void saveRows(const SyncState &state, const QHash<QString, qlonglong> &rowOf, const QSet<QString> &rows);
    void saveMark(const QString &computer, const SyncFileMark &mark);

private:
    SqliteDatabase &m_db;
};
