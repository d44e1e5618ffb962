// Start-up and exit of the program with an empty link table (the floor), 100 000 and
// 1 000 000 links, each in a child timed from outside (StartupChild), with the resident memory
// it reports; the exit time runs from the "quit" line to the child's end.

#include "BenchSupport.h"
#include "StartupChild.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>


#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using BenchSupport::percentile;

// Seven starts for each of the three counts make 21 children in a full run.
constexpr int Runs = 7;
// Zero must stay first, since the first entry's figures become the base that the other rows are
// compared with.
constexpr int LinkCounts[] = { 0, 100000, 1000000 };

} // namespace

int main(int argc, char *argv[])
{
    // A child leaves here, before it can make a temporary folder or start children of its own.
    if (StartupChild::isChild(argc, argv))
        return StartupChild::run(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QProcessEnvironment env = StartupChild::environment(root);

    struct Figures
    {
        // All six are doubles filled by position below, so a changed order here would still
        // compile but print figures under the wrong headings.
        double startMedian, startMin, startMax, exitMedian, exitMax, residentMiB;
    };
    std::vector<Figures> figures;
    for (int links : LinkCounts) {
        // Filled once for each count, outside the clocks, and shared by its seven runs.
        const QString folder = BenchSupport::filledFolder(root, links);
        if (folder.isEmpty())
            return 1;
        std::vector<double> starts;
        std::vector<double> exits;
        std::vector<double> resident;
        for (int run = 0; run < Runs; ++run) {
            QProcess child;
            const std::optional<StartupChild::Shown> shown = StartupChild::start(child, env, folder, links);
            // One failed start ends the whole benchmark before any figures are printed.
            if (!shown)
                return 1;
            starts.push_back(shown->ms);
            resident.push_back(double(shown->residentKiB) / 1024);
            QElapsedTimer clock;
            // Started just before the request to quit, so that the whole call counts as exit time.
            clock.start();
            StartupChild::quit(child);
            exits.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        figures.push_back({ percentile(starts, 0.5), *std::min_element(starts.begin(), starts.end()),
                            *std::max_element(starts.begin(), starts.end()), percentile(exits, 0.5),
                            *std::max_element(exits.begin(), exits.end()), percentile(resident, 0.5) });
    }

    // The reference stays valid because nothing is added to the vector after this point.
    const Figures &empty = figures.front();
    std::printf("start-up to main window shown, resident memory when shown, exit after \"quit\"\n"
                "(%d runs each, medians; the empty table is the floor; ms and MiB)\n", Runs);
    std::printf("  %9s %9s %9s %9s %9s %9s %9s %10s\n", "links", "start", "min", "max", "x empty", "exit",
                "exit max", "RSS +empty");
    for (size_t i = 0; i < figures.size(); ++i) {
        const Figures &f = figures[i];
        // Start is shown as a ratio and memory as a difference: 300 ms against an empty 200 ms
        // prints 1.50, and 90 MiB against 70 prints 20.0. The empty row itself shows 1.00 and 0.0.
        std::printf("  %9d %9.1f %9.1f %9.1f %9.2f %9.1f %9.1f %10.1f\n", LinkCounts[i], f.startMedian, f.startMin,
                    f.startMax, f.startMedian / empty.startMedian, f.exitMedian, f.exitMax,
                    f.residentMiB - empty.residentMiB);
    }
    std::printf("  empty table: resident %.1f MiB\n", empty.residentMiB);
    // The goals are only printed for the reader; a missed one does not change the exit code.
    std::printf("  goals: start within 2x empty at 100 000 and 10x at 1 000 000; RSS within +25 MiB at 100 000;"
                " exit within 200 ms at 1 000 000\n");
    return 0;
}
