#pragma once

#include "store/SqliteStatement.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;

// One connection to an SQLite database file. Engine failures throw DatabaseError.
class SqliteDatabase
{
public:
    // How long a connection that waits for another program's write waits before it gives up.
    static constexpr int BusyWaitMs = 10000;

    enum class OpenMode {
        ExistingFile,   // never creates a file: a missing file is an error
        CreateFile,     // creates the file when missing
    };

    SqliteDatabase(const QString &path, OpenMode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Runs statements without parameters; for fixed texts only.
    void exec(const QByteArray &sql);

    SqliteStatement prepare(const QByteArray &sql);
    // For a statement kept and run many times; it must go before the connection does.
    std::unique_ptr<SqliteStatement> prepareKept(const QByteArray &sql);

    // Runs `work` between BEGIN IMMEDIATE and COMMIT; any failure, the commit's included,
    // rolls the transaction back and is thrown on.
    void writeInTransaction(const std::function<void()> &work);

    // Changes whenever another connection has committed to the file since the last call.
    qint64 dataVersion();

    // A statement that finds the file locked by another connection waits up to `ms` for it
    // (0: fails at once) rather than failing.
    void waitWhileBusy(int ms);

    // Puts the file in write-ahead-log mode (kept in the file), so that a long read on another
    // connection neither blocks this one's commits nor is blocked by them. Each commit on this
    // connection is then copied into the file itself and the log emptied, unless a reader still
    // needs it: the file alone holds every row, and a crash leaves an empty log. False when the
    // mode could not be changed (the file in use); the file then stays as it was.
    bool useWriteAheadLog();

    qint64 lastInsertRowId() const;
    int changes() const;

private:
    static int checkpointAfterCommit(void *self, sqlite3 *db, const char *schema, int pages);

    sqlite3 *m_db = nullptr;
    int m_busyWaitMs = 0;
    std::unique_ptr<SqliteStatement> m_dataVersion;  // asked on every read of a row
};
