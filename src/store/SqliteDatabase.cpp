#include "store/SqliteDatabase.h"

#include "store/DatabaseError.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Runs after every commit on the connection. Without a busy handler the checkpoint never
// waits: a reader that still needs the log leaves it for a later commit or the close.
int checkpointAfterCommit(void *, sqlite3 *db, const char *schema, int)
{
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // The commit has happened whatever the checkpoint did; an error here would report it failed.
    return SQLITE_OK;
}

} // namespace

SqliteDatabase::SqliteDatabase(const QString &path, OpenMode mode)
{
    // A connection is only ever used by the thread that made it, so it needs no mutex of its own.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::CreateFile)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray nativePath = QFile::encodeName(path);
    if (sqlite3_open_v2(nativePath.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // A failed open still hands back a handle that carries the message and must be closed.
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                     : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        throw DatabaseError(message);
    }
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close(m_db);
}

void SqliteDatabase::exec(const QByteArray &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw DatabaseError(text);
    }
}

SqliteStatement SqliteDatabase::prepare(const QByteArray &sql)
{
    return SqliteStatement(m_db, sql);
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepareKept(const QByteArray &sql)
{
    return std::make_unique<SqliteStatement>(m_db, sql);
}

void SqliteDatabase::writeInTransaction(const std::function<void()> &work)
{
    // IMMEDIATE takes the write lock up front, so a busy file fails before any work is done.
    exec("BEGIN IMMEDIATE");
    try {
        work();
        exec("COMMIT");
    } catch (...) {
        // A failed COMMIT (file busy) leaves the transaction open: end it so nothing lingers.
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

qint64 SqliteDatabase::dataVersion()
{
    SqliteStatement statement = prepare("PRAGMA data_version");
    return statement.step() ? statement.columnInt64(0) : 0;
}

bool SqliteDatabase::useWriteAheadLog()
{
    SqliteStatement mode = prepare("PRAGMA journal_mode = WAL");
    bool changed = false;
    try {
        changed = mode.step() && mode.columnUtf8(0) == QByteArrayView("wal");
    } catch (const DatabaseError &) {
        // Another connection in the file: this run goes on with the rollback journal.
    }
    if (changed)
        sqlite3_wal_hook(m_db, checkpointAfterCommit, nullptr);
    return changed;
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}
