// Start-up and exit of the program with an empty link table (the floor), 100 000 and
// 1 000 000 links. The parent starts itself as a child in each data folder and times the child
// from QProcess::start to its "shown" line; the child does what main() does up to the window
// being exposed on the platform (offscreen unless a display is set), reports its resident
// memory, and on "quit" returns from main, freeing the window, the table and the cache; the
// exit time runs from that line to the child's end.

#include "app/MainForm.h"
#include "ui/FormList.h"
#include "store/LinkStore.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>


#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Runs = 7;
constexpr char ChildFlag[] = "--child";
constexpr int LinkCounts[] = { 0, 100000, 1000000 };

int runChild(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FormList forms;
    TMainForm form;
    form.show();
    while (form.windowHandle() == nullptr || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("shown %d %ld\n", form.LinkCache.count(), BenchSupport::residentKiB());
    std::fflush(stdout);
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], ChildFlag) == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString dde = root.filePath(QStringLiteral("dde"));
    QDir().mkpath(dde);
    QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), dde);

    struct Figures
    {
        double startMedian, startMin, startMax, exitMedian, exitMax, residentMiB;
    };
    std::vector<Figures> figures;
    for (int links : LinkCounts) {
        const QString folder = root.filePath(QStringLiteral("links%1").arg(links));
        QDir().mkpath(folder);
        if (!QDir::setCurrent(folder) || !BenchSupport::fillLinks(links)) {
            std::printf("could not fill %d links\n", links);
            return 1;
        }
        std::vector<double> starts;
        std::vector<double> exits;
        std::vector<double> resident;
        for (int run = 0; run < Runs; ++run) {
            QProcess child;
            child.setProcessEnvironment(env);
            child.setWorkingDirectory(folder);
            child.setProcessChannelMode(QProcess::SeparateChannels);
            QElapsedTimer clock;
            clock.start();
            child.start(QCoreApplication::applicationFilePath(), {QLatin1String(ChildFlag)});
            while (!child.canReadLine() && child.waitForReadyRead(60000)) {
            }
            starts.push_back(double(clock.nsecsElapsed()) / 1e6);
            const QList<QByteArray> words = child.readLine().trimmed().split(' ');
            if (words.value(0) != "shown" || words.value(1).toInt() != links) {
                std::printf("child failed: %s\n", child.readAllStandardError().constData());
                return 1;
            }
            resident.push_back(words.value(2).toDouble() / 1024);
            clock.restart();
            child.write("quit\n");
            child.waitForFinished(60000);
            exits.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        figures.push_back({ percentile(starts, 0.5), *std::min_element(starts.begin(), starts.end()),
                            *std::max_element(starts.begin(), starts.end()), percentile(exits, 0.5),
                            *std::max_element(exits.begin(), exits.end()), percentile(resident, 0.5) });
    }

    const Figures &empty = figures.front();
    std::printf("start-up to main window shown, resident memory when shown, exit after \"quit\"\n"
                "(%d runs each, medians; the empty table is the floor; ms and MiB)\n", Runs);
    std::printf("  %9s %9s %9s %9s %9s %9s %9s %10s\n", "links", "start", "min", "max", "x empty", "exit",
                "exit max", "RSS +empty");
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figures &f = figures[i];
        std::printf("  %9d %9.1f %9.1f %9.1f %9.2f %9.1f %9.1f %10.1f\n", LinkCounts[i], f.startMedian, f.startMin,
                    f.startMax, f.startMedian / empty.startMedian, f.exitMedian, f.exitMax,
                    f.residentMiB - empty.residentMiB);
    }
    std::printf("  empty table: resident %.1f MiB\n", empty.residentMiB);
    std::printf("  goals: start within 2x empty at 100 000 and 10x at 1 000 000; RSS within +25 MiB at 100 000;"
                " exit within 200 ms at 1 000 000\n");
    return 0;
}
