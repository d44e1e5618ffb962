#include "store/SqliteDatabase.h"

#include "store/DatabaseError.h"

#include <QFile>

#include <sqlite3.h>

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

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}
