/*
 * Stores the sync state in two tables of its own and reads it back. An entry is kept in its
 * encoded form as a blob, with the table row's ID beside it, and a reading position is kept for
 * each other computer. create() has to come before load() and the saves, which use these tables.
 * Nothing here begins or commits a transaction; that is up to the caller.
 */
#include "sync/SyncStateStore.h"

#include "store/SqliteDatabase.h"
#include "sync/SyncJournalFormat.h"

#include <limits>

namespace {

// RowId may be null, for an entry that has no table row, such as a deletion.
constexpr char CreateStatements[] =
    "CREATE TABLE IF NOT EXISTS SyncRows (SyncId TEXT PRIMARY KEY, RowId INTEGER, Entry BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS SyncFiles (Computer TEXT PRIMARY KEY, Snapshot INTEGER NOT NULL, "
    "Generation INTEGER NOT NULL, Offset INTEGER NOT NULL)";
constexpr char SelectRows[] = "SELECT SyncId, RowId, Entry FROM SyncRows";
constexpr char SelectFiles[] = "SELECT Computer, Snapshot, Generation, Offset FROM SyncFiles";
constexpr char SaveRow[] = "INSERT OR REPLACE INTO SyncRows (SyncId, RowId, Entry) VALUES (?1, ?2, ?3)";
constexpr char SaveFile[] =
    "INSERT OR REPLACE INTO SyncFiles (Computer, Snapshot, Generation, Offset) VALUES (?1, ?2, ?3, ?4)";

} // namespace

SyncStateStore::SyncStateStore(SqliteDatabase &db)
    : m_db(db)
{
}

void SyncStateStore::create()
{
    m_db.exec(CreateStatements);
}

void SyncStateStore::load(SyncState &state, QHash<QString, qlonglong> &rowOf, QHash<QString, SyncFileMark> &marks)
{
    SqliteStatement rows = m_db.prepare(SelectRows);
    QString error;
    while (rows.step()) {
        // Stored by this program: every clock taken as it was when it came in.
        const std::optional<SyncEntry> entry = SyncJournalFormat::decodeEntry(
            rows.columnUtf8(2).toByteArray(), std::numeric_limits<qint64>::max() / 2, error);
        // A blob that does not decode is passed over together with its row ID, and loading goes
        // on.
        if (!entry)
            continue;
        state.apply(*entry);
        // A null leaves the id out of the map, where a lookup then gives 0, the value saveRows()
        // turns back into null.
        if (!rows.columnIsNull(1))
            rowOf.insert(entry->row, rows.columnInt64(1));
    }
    SqliteStatement files = m_db.prepare(SelectFiles);
    while (files.step())
        marks.insert(files.columnText(0), {files.columnInt64(1), files.columnInt64(2), files.columnInt64(3)});
}

void SyncStateStore::saveRows(const SyncState &state, const QHash<QString, qlonglong> &rowOf,
                              const QSet<QString> &rows)
{
    const std::unique_ptr<SqliteStatement> save = m_db.prepareKept(SaveRow);
    // The caller names the ids to write, and an id without an entry is skipped. The one prepared
    // statement is reset and bound again for each of them.
    for (const QString &row : rows) {
        const SyncEntry *entry = state.find(row);
        if (!entry)
            continue;
        const qlonglong id = rowOf.value(row);
        save->reset();
        save->bind(1, row);
        save->bind(2, id ? QVariant(id) : QVariant());
        save->bind(3, SyncJournalFormat::encodeEntry(*entry).chopped(1));
        save->step();
    }
    save->reset();
}

// Computer is the primary key, so a new mark replaces the old one instead of adding a second row.
void SyncStateStore::saveMark(const QString &computer, const SyncFileMark &mark)
{
    SqliteStatement save = m_db.prepare(SaveFile);
    save.bind(1, computer);
    save.bind(2, mark.snapshot);
    save.bind(3, mark.generation);
    save.bind(4, mark.offset);
    save.step();
}
