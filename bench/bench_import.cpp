// Import of an XML export of 100 000 and 1 000 000 links into an empty link table.
//
// The import runs as the program runs it, on its own thread (LinkImportRun): the survey that
// the summary shows, which reads the file and keeps the records to store, then the merge of
// those in one transaction. Its time is printed beside the
// `sqlite3` program loading the same rows from a CSV file into the same table in the same run
// (`.import`, one transaction, the table's CHECK constraints alike), and the rise of this
// process's peak resident memory during it beside the XML file's size. Beside them, QXmlStreamReader
// alone reading every token of the file once, the floor of the import's one pass over it: a streamed import
// rises by what the table's keys need, not by the document. The import runs in a process of
// its own, started from here, so that the fill and the export leave nothing in its memory.

#include "links/LinkImportRun.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/SqliteDatabase.h"
#include "store/XmlExport.h"
#include "store/XmlLinkReader.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

constexpr int Counts[] = {100000, 1000000};
// The import's goal: within this many times sqlite3 loading the same rows from CSV.
constexpr double ImportGoal = 2.0;
// Runs one import and prints its figures: the option, the target, the XML file.
constexpr char ChildOption[] = "--import-child";

// Makes the peak resident size start again from the present one (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool makeEmptyTable(const QString &path)
{
    QFile::remove(path);
    try {
        SqliteDatabase db(path, SqliteDatabase::OpenMode::CreateFile);
        db.exec(LinkSchema::createTableStatement());
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

double mb(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

struct Imported
{
    double surveyMs = -1;
    double mergeMs = -1;
    long peakRiseKiB = -1;
};

Imported importInto(const QString &target, const QString &xml)
{
    Imported result;
    LinkImportRun run(target, [xml] { return std::make_unique<XmlLinkReader>(xml); });
    QEventLoop loop;
    QObject::connect(&run, &LinkImportRun::finished, &loop, &QEventLoop::quit);
    const bool peakReset = resetPeak();
    const long before = BenchSupport::memoryOf().residentKiB;
    QElapsedTimer timer;
    timer.start();
    run.startSurvey();
    loop.exec();
    result.surveyMs = double(timer.nsecsElapsed()) / 1e6;
    if (!run.error().isEmpty() || !run.summary()) {
        std::printf("survey failed: %s\n", qUtf8Printable(run.error()));
        return {};
    }
    timer.restart();
    run.startMerge(LinkMerge::Choice::KeepMine);
    loop.exec();
    result.mergeMs = double(timer.nsecsElapsed()) / 1e6;
    if (!run.stored()) {
        std::printf("merge failed: %s\n", qUtf8Printable(run.error()));
        return {};
    }
    if (peakReset)
        result.peakRiseKiB = BenchSupport::memoryOf().peakKiB - before;
    return result;
}

// The import in a process of its own, so that its memory is its own: "<survey ms> <merge ms>
// <peak rise KiB>" on stdout.
Imported importInChild(const QString &target, const QString &xml)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildOption), target, xml});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::printf("the import failed: %s\n", child.readAll().constData());
        return {};
    }
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3)
        return {};
    return {figures.at(0).toDouble(), figures.at(1).toDouble(), figures.at(2).toLong()};
}

// QXmlStreamReader alone over the file, every token read and nothing done with it: the floor of
// the survey, which reads the file.
double bareParseMs(const QString &xml)
{
    QFile file(xml);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QElapsedTimer timer;
    timer.start();
    QXmlStreamReader reader(&file);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? -1 : double(timer.nsecsElapsed()) / 1e6;
}

// sqlite3 itself, from process start to end: the table made, then the CSV loaded into it.
double sqliteLoadMs(const QString &target, const QString &csv)
{
    QFile::remove(target);
    QProcess peer;
    QElapsedTimer timer;
    timer.start();
    peer.start(QStringLiteral("sqlite3"), {target});
    peer.write(LinkSchema::createTableStatement() + ";\n.import --csv " + QFile::encodeName(csv) + " LinkTable\n");
    peer.closeWriteChannel();
    if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
        std::printf("sqlite3 failed (is the sqlite3 program installed?): %s\n", peer.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

bool writeCsv(const QString &database, const QString &csv)
{
    QProcess dump;
    dump.setStandardOutputFile(csv);
    dump.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), database, QString::fromLatin1(LinkSchema::selectAllStatement())});
    return dump.waitForFinished(-1) && dump.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String(ChildOption)) {
        const Imported done = importInto(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        if (done.mergeMs < 0)
            return 1;
        std::printf("%.1f %.1f %ld\n", done.surveyMs, done.mergeMs, done.peakRiseKiB);
        return 0;
    }
    QTemporaryDir root;
    std::printf("import of an XML export into an empty table (survey + merge, on its own thread)\n"
                "beside sqlite3 .import of the same rows from CSV; goal <= %.1fx\n\n", ImportGoal);
    for (const int count : Counts) {
        const QString folder = BenchSupport::filledFolder(root, count);
        if (folder.isEmpty())
            return 1;
        const QString source = QDir(folder).absoluteFilePath(QLatin1String(LinkStore::DatabaseFile));
        const QString xml = QDir(folder).absoluteFilePath(QStringLiteral("links.xml"));
        const QString csv = QDir(folder).absoluteFilePath(QStringLiteral("links.csv"));
        const QString target = QDir(folder).absoluteFilePath(QStringLiteral("target.mdb"));
        const QString peerTarget = QDir(folder).absoluteFilePath(QStringLiteral("peer.mdb"));
        try {
            XmlExport::ExportDatabaseToXml(source, xml, QLocale(QLocale::English, QLocale::UnitedStates));
        } catch (const std::exception &error) {
            std::printf("export failed: %s\n", error.what());
            return 1;
        }
        if (!writeCsv(source, csv)) {
            std::printf("sqlite3 -csv failed (is the sqlite3 program installed?)\n");
            return 1;
        }
        if (!makeEmptyTable(target))
            return 1;
        const Imported ours = importInChild(target, xml);
        const double peer = sqliteLoadMs(peerTarget, csv);
        const double parse = bareParseMs(xml);
        if (ours.mergeMs < 0 || peer < 0)
            return 1;
        const double total = ours.surveyMs + ours.mergeMs;
        std::printf("%7d links: XML %.1f MB, CSV %.1f MB\n", count, mb(QFileInfo(xml).size()), mb(QFileInfo(csv).size()));
        std::printf("  import            %8.1f ms  (survey %.1f + merge %.1f)\n", total, ours.surveyMs, ours.mergeMs);
        std::printf("  sqlite3 .import   %8.1f ms  (import / sqlite3 %.2f, goal <= %.1f%s)\n", peer, total / peer,
                    ImportGoal, total / peer <= ImportGoal ? "" : ", not met");
        std::printf("  QXmlStreamReader  %8.1f ms  (the file's tokens alone: the survey's floor)\n", parse);
        std::printf("  peak memory rise  %8.1f MB  (%.0f bytes a record; the XML file %.1f MB)\n\n",
                    double(ours.peakRiseKiB) / 1024.0, double(ours.peakRiseKiB) * 1024.0 / count,
                    mb(QFileInfo(xml).size()));
        QDir::setCurrent(root.path());
    }
    return 0;
}
