#include "store/LinkBackup.h"

#include "platform/AppError.h"
#include "platform/AtomicFile.h"
#include "store/BackupLinkReader.h"
#include "store/DatabaseError.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/SqliteDatabase.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sqlite3.h>
#include <unistd.h>

namespace LinkBackup {

namespace {

constexpr int BusyRetryMs = 20;
// The engine's files beside a database: its rollback journal, or its log and the log's index.
constexpr const char *CompanionSuffixes[] = { "-journal", "-wal", "-shm" };

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw AppError(QCoreApplication::translate("LinkBackup", "Cannot back up the links to %1: %2").arg(path, reason));
}

struct CloseConnection
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

// A failed open still hands back a handle that carries the message and must be closed.
Connection openConnection(const QString &path, int flags, QString &reason)
{
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection connection(db);
    if (rc != SQLITE_OK) {
        reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        return {};
    }
    return connection;
}

QString messageOf(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Copies every page of `source` into `target` in one step, under one read transaction of the
// source, so the copy is one committed state even while another program commits. A source
// being written is waited for up to BusyWaitMs. Gives back the reason of a failure.
QString copyPages(sqlite3 *source, sqlite3 *target)
{
    sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return messageOf(target);
    const QDeadlineTimer deadline(SqliteDatabase::BusyWaitMs);
    int rc = sqlite3_backup_step(backup, -1);
    while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && !deadline.hasExpired()) {
        QThread::msleep(BusyRetryMs);
        rc = sqlite3_backup_step(backup, -1);
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE)
        return {};
    // The step's own code carries the reason; the target's message may be of the source.
    const QString engine = messageOf(target);
    return engine.isEmpty() || engine == QLatin1String("not an error") ? QString::fromUtf8(sqlite3_errstr(rc)) : engine;
}

// Copies `databasePath` to `targetFile` as one committed state (see BackUpDatabase).
void copyDatabase(const QString &databasePath, const QString &targetFile)
{
    QString reason;
    const Connection source = openConnection(databasePath, SQLITE_OPEN_READONLY, reason);
    if (!source)
        fail(targetFile, QStringLiteral("%1: %2").arg(databasePath, reason));
    sqlite3_busy_timeout(source.get(), BusyRetryMs);

    AtomicFile copy(targetFile);
    if (!copy.open())
        fail(targetFile, copy.errorString());
    {
        // The copy is written without a journal (it takes its name only when whole): a journal
        // or log beside it is none of its own, and the engine would play it back into the new copy.
        for (const char *suffix : CompanionSuffixes)
            QFile::remove(copy.temporaryPath() + QLatin1String(suffix));
        // Never through a link put in its place meanwhile.
        const Connection pages = openConnection(copy.temporaryPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, reason);
        if (!pages)
            fail(targetFile, reason);
        if (sqlite3_exec(pages.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(targetFile, messageOf(pages.get()));
        reason = copyPages(source.get(), pages.get());
        if (!reason.isEmpty())
            fail(targetFile, QStringLiteral("%1: %2").arg(databasePath, reason));
        // The pages carry the table's write-ahead-log mode. A copy in rollback-journal mode is
        // one file, complete by itself, that any reader opens where it may not write (a
        // read-only medium), so it is turned back; that removes the log it makes meanwhile.
        if (sqlite3_exec(pages.get(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(targetFile, messageOf(pages.get()));
    }
    if (!copy.commit())
        fail(targetFile, copy.errorString());
}

} // namespace

void BackUpDatabase(const QString &databasePath, const QString &folder)
{
    const QDir target(folder);
    const QString targetFile = target.absoluteFilePath(QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).fileName());
    if (databasePath.isEmpty())
        fail(targetFile, QCoreApplication::translate("LinkBackup", "the link table is not open"));
    if (!QFileInfo(folder).isDir())
        fail(targetFile, QCoreApplication::translate("LinkBackup", "the folder does not exist"));
    if (target.exists(QString::fromLatin1(LinkStore::DatabaseFile))) {
        fail(targetFile, QCoreApplication::translate("LinkBackup", "the folder holds a link table of its own (%1)")
                             .arg(QString::fromLatin1(LinkStore::DatabaseFile)));
    }
    // The engine would take a missing or empty file for an empty database: the file is looked
    // at first, with the system's words for what is wrong with it. Never by opening it: closing
    // any descriptor of the file drops every lock this process's connections hold on it, and
    // another program ending its connection would then delete the table's log.
    if (::access(QFile::encodeName(databasePath).constData(), R_OK) != 0)
        fail(targetFile, QStringLiteral("%1: %2").arg(databasePath, QString::fromLocal8Bit(std::strerror(errno))));
    if (QFileInfo(databasePath).isDir())
        fail(targetFile, QStringLiteral("%1: %2").arg(databasePath, QString::fromLocal8Bit(std::strerror(EISDIR))));
    // Also through links: the rename would put a copy in place of the open file, and every
    // later write would go to the file it replaced.
    const QString existing = QFileInfo(targetFile).canonicalFilePath();
    if (!existing.isEmpty() && existing == QFileInfo(databasePath).canonicalFilePath())
        fail(targetFile, QCoreApplication::translate("LinkBackup", "this is the link table itself"));

    copyDatabase(databasePath, targetFile);
}

void RestoreDatabase(const QString &databasePath, const QString &backupPath)
{
    const auto refuse = [&backupPath](const QString &reason) {
        throw AppError(QCoreApplication::translate("LinkBackup", "Cannot restore the links from %1: %2").arg(backupPath, reason));
    };
    if (databasePath.isEmpty())
        refuse(QCoreApplication::translate("LinkBackup", "the link table is not open"));
    BackupLinkReader::check(backupPath);
    if (QFileInfo(backupPath).canonicalFilePath() == QFileInfo(databasePath).canonicalFilePath())
        refuse(QCoreApplication::translate("LinkBackup", "this is the link table itself"));
    copyDatabase(databasePath, databasePath + QLatin1String(BeforeRestoreSuffix));
    QByteArrayList columns;
    for (const LinkSchema::Column &column : LinkSchema::Columns)
        columns << column.name;
    const QByteArray names = columns.join(", ");
    const QByteArray table = LinkSchema::TableName;
    try {
        SqliteDatabase db(databasePath, SqliteDatabase::OpenMode::ExistingFile);
        db.waitWhileBusy(SqliteDatabase::BusyWaitMs);
        db.useWriteAheadLog();
        SqliteStatement attach = db.prepare("ATTACH DATABASE ?1 AS restored");
        attach.bind(1, backupPath);
        attach.step();
        db.writeInTransaction([&] {
            db.exec("DELETE FROM main." + table);
            db.exec("INSERT INTO main." + table + " (" + names + ") SELECT " + names + " FROM restored." + table
                    + " ORDER BY " + LinkSchema::Columns[LinkSchema::IdColumn].name);
        });
        db.exec("DETACH DATABASE restored");
    } catch (const DatabaseError &error) {
        refuse(error.message());
    }
}

} // namespace LinkBackup
