// Syncing the link table: 10 000 changes made on one computer applied on another once the
// journal has landed, beside sqlite3 applying the same changes from a SQL file; the CPU of a
// running program at rest with syncing on beside one with it off, over the same window; and
// the journal's bytes per change.
//
//   bench_sync [--rest-seconds N]    (60 by default)

#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/SqliteDatabase.h"
#include "sync/SyncJournalFormat.h"
#include "sync/SyncSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <unistd.h>

#include <cstdio>
#include <limits>

namespace {

constexpr int Changes = 10000;
// Of the changes: new rows, then edits of the first of them, then deletions of the next.
constexpr int NewRows = 6000;
constexpr int Edits = 3000;
constexpr int Deletions = Changes - NewRows - Edits;
constexpr double ApplyGoal = 2.0;
constexpr double RestGoal = 1.02;
constexpr int DefaultRestSeconds = 60;
constexpr int Rounds = 3;

QString makeTable(const QString &path)
{
    LinkStore::CreateDatabase(path);
    SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
    db.exec(LinkSchema::createTableStatement());
    db.useWriteAheadLog();
    return path;
}

QByteArray linkOf(int i)
{
    return "https://site" + QByteArray::number(i) + ".example/page";
}

// The changes as SQL: what sqlite3 runs, and what the first computer's table goes through. Rows
// are found by ID, as a new table numbers them, so that the peer searches nothing.
QByteArray changesSql(int from, int to)
{
    QByteArray sql = "BEGIN;\n";
    for (int i = from; i < to; ++i) {
        if (i < NewRows)
            sql += "INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable, DateRegistered) VALUES ('"
                + linkOf(i) + "', 'note " + QByteArray::number(i) + "', 'comment', 0, 0, '2026-12-21 10:00:00');\n";
        else if (i < NewRows + Edits)
            sql += "UPDATE LinkTable SET MemoData = 'edited " + QByteArray::number(i) + "' WHERE ID = "
                + QByteArray::number(i - NewRows + 1) + ";\n";
        else
            sql += "DELETE FROM LinkTable WHERE ID = " + QByteArray::number(i - NewRows + 1) + ";\n";
    }
    return sql + "COMMIT;\n";
}

double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Apply
{
    double syncMs = 0;
    double sqliteMs = 0;
    double bytesPerChange = 0;
};

Apply applyOnce()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    const QString here = makeTable(dir.filePath(QStringLiteral("here.mdb")));
    const QString there = makeTable(dir.filePath(QStringLiteral("there.mdb")));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SyncSession source(here, folder, id);
    // Every change stays in the journal, so that the other side reads it there.
    source.setCompactAfterBytes(std::numeric_limits<qint64>::max());
    {
        // The new rows journalled in one run, the edits and deletions in the next: 10 000 entries.
        SqliteDatabase db(here, SqliteDatabase::OpenMode::ExistingFile);
        db.exec(changesSql(0, NewRows));
        source.run();
        db.exec(changesSql(NewRows, Changes));
        source.run();
    }
    Apply result;
    const QString journal = QDir(folder).filePath(SyncJournalFormat::journalName(id));
    result.bytesPerChange = double(QFileInfo(journal).size()) / Changes;

    SyncSession sink(there, folder, QUuid::createUuid().toString(QUuid::WithoutBraces));
    QElapsedTimer timer;
    timer.start();
    const SyncSession::Report report = sink.run();
    result.syncMs = double(timer.nsecsElapsed()) / 1e6;
    if (report.remoteChanges <= 0 || !report.problems.isEmpty())
        std::fprintf(stderr, "the other side took no change\n");

    // The peer: the same changes from a SQL file, by the engine's own shell, into a table of
    // the same kind (write-ahead log), its start included.
    const QString peer = makeTable(dir.filePath(QStringLiteral("peer.mdb")));
    const QString sqlFile = dir.filePath(QStringLiteral("changes.sql"));
    QFile sql(sqlFile);
    sql.open(QIODevice::WriteOnly);
    sql.write(changesSql(0, Changes));
    sql.close();
    QProcess sqlite;
    sqlite.setStandardInputFile(sqlFile);
    timer.restart();
    sqlite.start(QStringLiteral("sqlite3"), {peer});
    sqlite.waitForFinished(-1);
    result.sqliteMs = double(timer.nsecsElapsed()) / 1e6;
    if (sqlite.exitCode() != 0)
        std::fprintf(stderr, "sqlite3 failed: %s\n", sqlite.readAllStandardError().constData());
    return result;
}

// Two idle programs started together, one syncing through a folder and one not: their CPU over
// the same window.
void rest(int seconds)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QDir().mkpath(folder);
    QProcess programs[2];
    for (int i = 0; i < 2; ++i) {
        const QString root = dir.filePath(QString::number(i));
        for (const char *sub : {"bin", "runtime", "dde", "work/Data"})
            QDir().mkpath(QDir(root).filePath(QLatin1String(sub)));
        for (const char *sub : {"runtime", "dde"})
            QFile::setPermissions(QDir(root).filePath(QLatin1String(sub)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A copy of its own: its settings file, beside it, is its own.
        const QString program = QDir(root).filePath(QStringLiteral("bin/purlnote"));
        QFile::copy(QStringLiteral(PURLNOTE_EXE), program);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(root).filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), QDir(root).filePath(QStringLiteral("dde")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(root).filePath(QStringLiteral("config")));
        programs[i].setProcessEnvironment(env);
        programs[i].setWorkingDirectory(QDir(root).filePath(QStringLiteral("work")));
        programs[i].start(program, i == 0 ? QStringList{QStringLiteral("--sync-folder"), folder} : QStringList{});
        programs[i].waitForStarted();
    }
    QThread::sleep(5);  // both started and settled
    double before[2];
    for (int i = 0; i < 2; ++i)
        before[i] = cpuSecondsOf(programs[i].processId());
    QThread::sleep(unsigned(seconds));
    double used[2];
    for (int i = 0; i < 2; ++i) {
        used[i] = cpuSecondsOf(programs[i].processId()) - before[i];
        programs[i].terminate();
        programs[i].waitForFinished();
    }
    const double ratio = used[1] > 0 ? used[0] / used[1] : 0;
    std::printf("CPU at rest over %d s (goal's window: %d s): sync on %.3f s, sync off %.3f s: %.3fx "
                "(goal <= %.2fx%s)\n",
                seconds, DefaultRestSeconds, used[0], used[1], ratio, RestGoal,
                ratio <= RestGoal ? "" : ", not met");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int restSeconds = DefaultRestSeconds;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--rest-seconds")); at > 0 && at + 1 < arguments.size())
        restSeconds = arguments.at(at + 1).toInt();

    std::vector<Apply> runs;
    for (int i = 0; i < Rounds; ++i)
        runs.push_back(applyOnce());
    std::sort(runs.begin(), runs.end(), [](const Apply &a, const Apply &b) { return a.syncMs < b.syncMs; });
    const Apply &mid = runs[runs.size() / 2];
    std::vector<double> peers;
    for (const Apply &run : runs)
        peers.push_back(run.sqliteMs);
    std::sort(peers.begin(), peers.end());
    const double peer = peers[peers.size() / 2];
    const double ratio = mid.syncMs / peer;
    std::printf("%d changes (%d new, %d edits, %d deletions) applied on the other side: %.1f ms; sqlite3 from a "
                "SQL file: %.1f ms: %.2fx (goal <= %.1fx%s)\n",
                Changes, NewRows, Edits, Deletions, mid.syncMs, peer, ratio, ApplyGoal,
                ratio <= ApplyGoal ? "" : ", not met");
    std::printf("journal: %.0f bytes per change\n", mid.bytesPerChange);
    rest(restSeconds);
    return 0;
}
