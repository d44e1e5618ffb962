// XML export and backup of a 1 000 000-row link table.
//
// The export runs as the program runs it, on its own thread (XmlExportRun) while this thread's
// event loop goes on; its time is printed beside `sqlite3 -html` writing the same columns of
// the same rows to a file in the same run (a process of its own, started from here), and the
// longest pause of this thread's 10 ms timer during it beside the same timer's longest pause
// while idle. The backup's time is printed beside a plain `cp` of the same file (which, unlike
// the backup, does not sync to disk) and beside `cp` followed by `sync -f` of the copy.
//
// Links saved through the table while an export reads: a NEW posted every WritePeriodMs during
// one more export, its time beside the same NEW with no export, and how many were refused.
// Beside them, what copying the state out first would cost (the way to free the file other than
// the write-ahead log): the online backup into a temporary file without sync, and VACUUM INTO,
// each holding the file's read lock, and so refusing writes in rollback-journal mode, as long.

#include "platform/AppError.h"
#include "store/LinkBackup.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/XmlExportRun.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sqlite3.h>

namespace {

constexpr int RowCount = 1000000;
constexpr int Runs = 3;
constexpr int TickMs = 10;
// The export's goal: within this many times the engine's own HTML output of the same rows.
constexpr double ExportGoal = 2.5;
constexpr double PauseGoalMs = 100;
constexpr int WritePeriodMs = 100;
constexpr int IdleWrites = 9;

// Makes the peak resident size start again from the present one (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The longest gap between two ticks of a TickMs timer on this thread while `work` runs `loop`.
struct Ticked
{
    double ms = 0;
    double longestPauseMs = 0;
};

template<typename Start>
Ticked whileTicking(Start start)
{
    QEventLoop loop;
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start(TickMs);
    start(loop);
    loop.exec();
    Ticked result;
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    result.longestPauseMs = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
    return result;
}

QString columnList()
{
    QStringList names;
    for (const LinkSchema::Column &column : LinkSchema::Columns)
        names << QString::fromLatin1(column.name);
    return names.join(QStringLiteral(", "));
}

// The whole file as one state into `to`, as an export could take it before writing: the
// online backup in one step, the copy neither journalled nor synced. Its time in ms, or -1.
double backupCopyMs(const QString &from, const QString &to)
{
    QFile::remove(to);
    sqlite3 *source = nullptr;
    sqlite3 *target = nullptr;
    QElapsedTimer timer;
    timer.start();
    bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_open(QFile::encodeName(to).constData(), &target) == SQLITE_OK
        && sqlite3_exec(target, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
        ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        sqlite3_backup_finish(backup);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(target);
    sqlite3_close(source);
    return ok ? ms : -1;
}

double vacuumIntoMs(const QString &from, const QString &to)
{
    QFile::remove(to);
    sqlite3 *source = nullptr;
    QElapsedTimer timer;
    timer.start();
    const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(to).replace('\'', "''") + '\'';
    const bool ok = sqlite3_open_v2(QFile::encodeName(from).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_exec(source, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(source);
    return ok ? ms : -1;
}

// One NEW through the table, as the link manager stores it; its time in ms, or -1 when refused.
double postNew(LinkTable &table, int number)
{
    QElapsedTimer timer;
    timer.start();
    try {
        table.BeginInsert();
        table.setFieldString(QStringLiteral("Link"), QStringLiteral("http://saved-%1.example/").arg(number));
        table.setFieldString(QStringLiteral("MemoData"), QStringLiteral("saved during the bench"));
        table.setFieldBool(QStringLiteral("Enscript"), false);
        table.setFieldBool(QStringLiteral("Disable"), false);
        table.PostRow();
    } catch (const AppError &) {
        table.CancelRow();
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

bool runCp(const QString &from, const QString &to, bool sync)
{
    if (QProcess::execute(QStringLiteral("cp"), { from, to }) != 0)
        return false;
    return !sync || QProcess::execute(QStringLiteral("sync"), { QStringLiteral("-f"), to }) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::printf("no temporary folder\n");
        return 1;
    }
    if (!BenchSupport::fillLinks(RowCount, "2024-03-05T07:08:09.123")) {
        std::printf("cannot fill the table\n");
        return 1;
    }
    const QString database = QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).absoluteFilePath();
    const QString xml = dir.filePath(QStringLiteral("links.xml"));
    const QString html = dir.filePath(QStringLiteral("links.html"));
    const QString select = QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(columnList(), QLatin1String(LinkSchema::TableName));

    const Ticked idle = whileTicking([](QEventLoop &loop) { QTimer::singleShot(1000, &loop, &QEventLoop::quit); });
    QList<double> exportTimes, peerTimes, pauses;
    long riseKiB = 0;
    for (int run = 0; run < Runs; ++run) {
        QString error;
        resetPeak();
        const long residentBefore = BenchSupport::memoryOf().residentKiB;
        const Ticked exported = whileTicking([&](QEventLoop &loop) {
            auto *job = new XmlExportRun(database, xml, QLocale::system(), &loop);
            QObject::connect(job, &XmlExportRun::finished, &loop, [&, job] {
                error = job->error();
                loop.quit();
            });
            job->start();
        });
        if (!error.isEmpty()) {
            std::printf("export failed: %s\n", qPrintable(error));
            return 1;
        }
        riseKiB = std::max(riseKiB, BenchSupport::memoryOf().peakKiB - residentBefore);
        exportTimes << exported.ms;
        pauses << exported.longestPauseMs;

        QProcess peer;
        peer.setStandardOutputFile(html);
        QElapsedTimer timer;
        timer.start();
        peer.start(QStringLiteral("sqlite3"), { QStringLiteral("-html"), database, select });
        if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
            std::printf("sqlite3 -html failed (is the sqlite3 program installed?)\n");
            return 1;
        }
        peerTimes << double(timer.nsecsElapsed()) / 1e6;
    }
    const double exportMs = median(exportTimes);
    const double peerMs = median(peerTimes);
    const double pauseMs = *std::max_element(pauses.cbegin(), pauses.cend());
    std::printf("%d rows, database %.1f MB, export file %.1f MB, sqlite3 -html file %.1f MB\n", RowCount,
                double(QFileInfo(database).size()) / 1e6, double(QFileInfo(xml).size()) / 1e6,
                double(QFileInfo(html).size()) / 1e6);
    std::printf("XML export (median of %d):      %8.1f ms, resident memory rise %.1f MB (largest)\n", Runs, exportMs,
                double(riseKiB) / 1024);
    std::printf("sqlite3 -html, same columns:    %8.1f ms  (export / sqlite3 %.2f, goal <= %.1f)\n", peerMs,
                exportMs / peerMs, ExportGoal);
    std::printf("longest pause of a %d ms timer: %8.1f ms during the export, %.1f ms idle (goal <= %.0f)\n",
                TickMs, pauseMs, idle.longestPauseMs, PauseGoalMs);

    {
        LinkTable table;
        table.open(database);
        int saved = 0;
        QList<double> idleWrites, busyWrites;
        for (int i = 0; i < IdleWrites; ++i)
            idleWrites << postNew(table, ++saved);
        int refused = int(idleWrites.count(-1));
        QString error;
        const Ticked exported = whileTicking([&](QEventLoop &loop) {
            auto *job = new XmlExportRun(database, xml, QLocale::system(), &loop);
            auto *write = new QTimer(&loop);
            QObject::connect(write, &QTimer::timeout, &loop, [&] {
                const double ms = postNew(table, ++saved);
                if (ms < 0)
                    ++refused;
                else
                    busyWrites << ms;
            });
            QObject::connect(job, &XmlExportRun::finished, &loop, [&, job] {
                error = job->error();
                loop.quit();
            });
            job->start();
            write->start(WritePeriodMs);
        });
        if (!error.isEmpty()) {
            std::printf("export failed: %s\n", qPrintable(error));
            return 1;
        }
        idleWrites.removeAll(-1);
        const auto longest = [](const QList<double> &times) {
            return times.isEmpty() ? -1.0 : *std::max_element(times.cbegin(), times.cend());
        };
        std::printf("NEW during the export (median):  %8.1f ms, longest %.1f ms (%lld stored, %d refused)\n",
                    busyWrites.isEmpty() ? -1.0 : median(busyWrites), longest(busyWrites), qlonglong(busyWrites.size()),
                    refused);
        std::printf("NEW with no export (median):     %8.1f ms, longest %.1f ms\n",
                    idleWrites.isEmpty() ? -1.0 : median(idleWrites), longest(idleWrites));
        std::printf("  that export:                  %8.1f ms, longest timer pause %.1f ms\n", exported.ms,
                    exported.longestPauseMs);
    }
    {
        const QString copy = dir.filePath(QStringLiteral("state.mdb"));
        QList<double> copyTimes;
        for (int run = 0; run < Runs; ++run)
            copyTimes << backupCopyMs(database, copy);
        const double vacuumMs = vacuumIntoMs(database, copy);
        QFile::remove(copy);
        std::printf("state copied first, online backup: %6.1f ms  (export + copy / sqlite3 %.2f)\n", median(copyTimes),
                    (exportMs + median(copyTimes)) / peerMs);
        std::printf("state copied first, VACUUM INTO:   %6.1f ms  (export + copy / sqlite3 %.2f)\n", vacuumMs,
                    (exportMs + vacuumMs) / peerMs);
    }

    const QString folder = dir.filePath(QStringLiteral("backup"));
    QDir().mkdir(folder);
    const QString cpTarget = dir.filePath(QStringLiteral("cp.mdb"));
    QList<double> backupTimes, cpTimes, cpSyncTimes;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        LinkBackup::BackUpDatabase(database, folder);
        backupTimes << double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        runCp(database, cpTarget, false);
        cpTimes << double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        runCp(database, cpTarget, true);
        cpSyncTimes << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("backup (median of %d):          %8.1f ms\n", Runs, median(backupTimes));
    std::printf("cp, no sync:                    %8.1f ms  (backup / cp %.2f)\n", median(cpTimes),
                median(backupTimes) / median(cpTimes));
    std::printf("cp + sync -f:                   %8.1f ms  (backup / cp+sync %.2f)\n", median(cpSyncTimes),
                median(backupTimes) / median(cpSyncTimes));
    return 0;
}
