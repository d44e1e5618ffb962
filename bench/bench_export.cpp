// XML export and backup of a 100 000-row link table. The export's time and the rise of resident
// memory while it runs are printed beside the table load (open and cache fill) of the same
// run; the backup's time beside a plain `cp` of the same file (which, unlike the backup, does
// not sync to disk) and beside `cp` followed by `sync -f` of the copy.

#include "store/LinkBackup.h"
#include "store/LinkCache.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"
#include "store/XmlExport.h"
#include "BenchSupport.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int RowCount = 100000;
constexpr int Runs = 5;

// Makes the peak resident size start again from the present one (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

struct Measure
{
    double ms = 0;
    qint64 riseKb = 0;  // peak during the work above the resident size before it
};

template<typename Work>
Measure measure(Work work)
{
    resetPeak();
    const BenchSupport::Memory before = BenchSupport::memoryOf();
    QElapsedTimer timer;
    timer.start();
    work();
    Measure result;
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    result.riseKb = BenchSupport::memoryOf().peakKiB - before.residentKiB;
    return result;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void fill(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
    const QDateTime registered = QDateTime::currentDateTime();
    db.writeInTransaction([&] {
        for (int i = 0; i < RowCount; ++i) {
            SqliteStatement insert = db.prepare(LinkSchema::insertStatement());
            insert.bind(LinkSchema::position("Enscript") + 1, qlonglong(i % 2));
            insert.bind(LinkSchema::position("Disable") + 1, qlonglong(i % 3 == 0));
            insert.bind(LinkSchema::position("Link") + 1,
                        QStringLiteral("https://www.example.com/section-%1/article/%2.html").arg(i % 97).arg(i));
            insert.bind(LinkSchema::position("MemoData") + 1,
                        QStringLiteral("A note of about the length people write for link %1, with <markup> & such.").arg(i));
            insert.bind(LinkSchema::position("Comments") + 1, i % 4 == 0 ? QVariant() : QVariant(QStringLiteral("a comment")));
            insert.bind(LinkSchema::position("DateRegistered") + 1,
                        registered.addSecs(-i).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
            insert.step();
        }
    });
}

bool runCp(const QString &from, const QString &to, bool sync)
{
    if (QProcess::execute(QStringLiteral("cp"), { from, to }) != 0)
        return false;
    return !sync || QProcess::execute(QStringLiteral("sync"), { QStringLiteral("-f"), to }) == 0;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::printf("no temporary folder\n");
        return 1;
    }
    {
        LinkTable table;
        LinkCache cache;
        LinkStore::OpenLinkStore(table, cache);
    }
    fill(QString::fromLatin1(LinkStore::DatabaseFile));
    const QString database = QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).absoluteFilePath();

    LinkTable table;
    LinkCache cache;
    const Measure load = measure([&] { LinkStore::OpenLinkStore(table, cache); });
    if (table.RowCount() != RowCount) {
        std::printf("table holds %d rows, not %d\n", table.RowCount(), RowCount);
        return 1;
    }

    QList<double> exportTimes;
    qint64 exportRise = 0;
    const QString xml = dir.filePath(QStringLiteral("links.xml"));
    for (int run = 0; run < Runs; ++run) {
        const Measure m = measure([&] { XmlExport::ExportTableToXml(table, xml); });
        exportTimes << m.ms;
        exportRise = std::max(exportRise, m.riseKb);
    }
    std::printf("%d rows, database %.1f MB, export file %.1f MB\n", RowCount,
                double(QFileInfo(database).size()) / 1e6, double(QFileInfo(xml).size()) / 1e6);
    std::printf("table load (open + cache fill): %8.1f ms, resident memory rise %7.1f MB\n", load.ms,
                double(load.riseKb) / 1024);
    std::printf("XML export (median of %d):     %8.1f ms, resident memory rise %7.1f MB (largest)\n", Runs,
                median(exportTimes), double(exportRise) / 1024);
    std::printf("  export / load: time %.2f, memory %.2f\n", median(exportTimes) / load.ms,
                double(exportRise) / double(std::max<qint64>(load.riseKb, 1)));

    const QString folder = dir.filePath(QStringLiteral("backup"));
    QDir().mkdir(folder);
    const QString cpTarget = dir.filePath(QStringLiteral("cp.mdb"));
    QList<double> backupTimes, cpTimes, cpSyncTimes;
    for (int run = 0; run < Runs; ++run) {
        backupTimes << measure([&] { LinkBackup::BackUpDatabase(database, folder); }).ms;
        cpTimes << measure([&] { runCp(database, cpTarget, false); }).ms;
        cpSyncTimes << measure([&] { runCp(database, cpTarget, true); }).ms;
    }
    std::printf("backup (median of %d):          %8.1f ms\n", Runs, median(backupTimes));
    std::printf("cp, no sync:                    %8.1f ms  (backup / cp %.2f)\n", median(cpTimes),
                median(backupTimes) / median(cpTimes));
    std::printf("cp + sync -f:                   %8.1f ms  (backup / cp+sync %.2f)\n", median(cpSyncTimes),
                median(backupTimes) / median(cpSyncTimes));
    return 0;
}
