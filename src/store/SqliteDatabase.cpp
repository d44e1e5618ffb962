#include "store/SqliteDatabase.h"

#include "store/DatabaseError.h"

#include <QFile>

#include <sqlite3.h>

// Runs after every commit on the connection. The checkpoint never waits: a reader that still
// needs the log (an export) leaves it for a later commit or the close, so the busy wait the
// connection's writes take is lifted around it.
int SqliteDatabase::checkpointAfterCommit(void *self, sqlite3 *db, const char *schema, int)
{
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, static_cast<const SqliteDatabase *>(self)->m_busyWaitMs);
    // The commit has happened whatever the checkpoint did; an error here would report it failed.
    return SQLITE_OK;
}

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
    m_dataVersion.reset();
    sqlite3_close(m_db);
}

void SqliteDatabase::exec(const QByteArray &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        sqlite3_free(message);
        throw DatabaseError::ofEngine(m_db, text);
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
    if (!m_dataVersion)
        m_dataVersion = prepareKept("PRAGMA data_version");
    const qint64 version = m_dataVersion->step() ? m_dataVersion->columnInt64(0) : 0;
    m_dataVersion->reset();
    return version;
}

void SqliteDatabase::waitWhileBusy(int ms)
{
    m_busyWaitMs = ms;
    sqlite3_busy_timeout(m_db, ms);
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
        sqlite3_wal_hook(m_db, checkpointAfterCommit, this);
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
