// A browser's bridge starting while the program runs:
//  1. from the moment its conversation server listens to its address shown in the main window,
//     and to the note of that (stored) address mapped, over 50 starts; beside the same steps
//     when Reconnect is chosen the moment the server listens;
//  2. the program's CPU time per second with no browser running (both sides waiting for their
//     server, the conversation folder watched), beside an idle Qt 50 ms timer on the same
//     thread, in alternating rounds.

#include "fakebrowser_helper.h"
#include "BenchSupport.h"
#include "WatchBench.h"

#include "app/MainForm.h"
#include "note/MemoForm.h"
#include "store/LinkStore.h"
#include "ui/ErrorBox.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

using BenchSupport::percentile;
using WatchBench::mapped;
using WatchBench::threadCpuSeconds;
using WatchBench::waitFor;

constexpr int Starts = 50;
constexpr int StepWaitMs = 3000;
constexpr int CpuRounds = 6;
constexpr int CpuRoundSeconds = 10;
constexpr double CpuGoal = 1.02; // of the idle timer

QString pageAddress(int index)
{
    return QStringLiteral("http://127.0.0.1/start/%1").arg(index);
}





struct Steps
{
    std::vector<double> shown;
    std::vector<double> noted;
    int missed = 0;
};

// Starts the IE side's browser `Starts` times, each on a stored page of its own; `afterListen`
// runs the moment its server listens (nothing, or Reconnect).
Steps measureStarts(TMainForm &form, int firstPage, const std::function<void()> &afterListen)
{
    Steps steps;
    for (int i = firstPage; i < firstPage + Starts; ++i) {
        const QString page = pageAddress(i);
        const QString memo = QStringLiteral("note %1").arg(i);
        {
            FakeBrowser ie(QStringLiteral("IExplore"));
            ie.setPage(page);
            if (!ie.start()) {
                std::printf("fake browser could not listen\n");
                std::exit(1);
            }
            QElapsedTimer clock;
            clock.start();
            afterListen();
            waitFor([&] { return form.Edit1->text() == page; }, StepWaitMs);
            const double shown = double(clock.nsecsElapsed()) / 1e6;
            waitFor([&] { return mapped(form.IENote) && form.IENote->memoOne->toPlainText() == memo; }, StepWaitMs);
            const double noted = double(clock.nsecsElapsed()) / 1e6;
            if (form.Edit1->text() != page || !mapped(form.IENote))
                ++steps.missed;
            steps.shown.push_back(shown);
            steps.noted.push_back(noted);
        }
        waitFor([&] { return !form.IEConnected; }, StepWaitMs);
    }
    return steps;
}

void print(const char *label, const Steps &s)
{
    std::printf("  %-22s address shown: median %6.1f ms  p95 %6.1f ms   note mapped: median %6.1f ms  p95 %6.1f ms"
                "   missed %d\n",
                label, percentile(s.shown, 0.5), percentile(s.shown, 0.95), percentile(s.noted, 0.5),
                percentile(s.noted, 0.95), s.missed);
}

double cpuMsPerSecond(int seconds)
{
    const double before = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // Nothing of the benchmark's own wakes the thread meanwhile.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (threadCpuSeconds() - before) * 1000.0 / (double(wall.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char *argv[])
{
    WatchBench::useOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FormList forms;
    WatchBench::printErrors();

    QTemporaryDir root;
    const QString dde = WatchBench::useConversationFolder(root);
    // No program named like a service is started by Reconnect.
    qputenv("PATH", root.path().toUtf8());
    WatchBench::storePages(2 * Starts, pageAddress);

    TMainForm form;
    if (form.IEConnected || form.FireFoxConnected) {
        std::printf("a browser answered before any was started\n");
        return 1;
    }

    // 2 first, on a program that has only ever waited. Each round's figures are kept, so the
    // spread between rounds of the same thing shows the machine's noise.
    std::vector<double> idle, waiting;
    for (int round = 0; round < CpuRounds; ++round) {
        form.Timer1->stop();
        {
            QTimer timer;
            timer.setInterval(50);
            QObject::connect(&timer, &QTimer::timeout, [] {});
            timer.start();
            idle.push_back(cpuMsPerSecond(CpuRoundSeconds));
        }
        form.Timer1->start();
        waiting.push_back(cpuMsPerSecond(CpuRoundSeconds));
    }
    const auto mean = [](const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); };

    const Steps byItself = measureStarts(form, 0, [] {});
    const Steps byReconnect = measureStarts(form, Starts, [&] { form.Reconnect1Click(); });

    std::printf("a browser's server starts listening, %d starts each, 50 ms timer:\n", Starts);
    print("taken up by itself", byItself);
    print("Reconnect at once", byReconnect);
    std::printf("  note mapped p95 by itself / after Reconnect %.2fx\n",
                percentile(byItself.noted, 0.95) / percentile(byReconnect.noted, 0.95));
    std::printf("no browser running, %d rounds of %d s, CPU ms per second (lowest and highest round):\n", CpuRounds,
                CpuRoundSeconds);
    std::printf("  idle Qt 50 ms timer             %7.3f  (%.3f .. %.3f)\n", mean(idle),
                *std::min_element(idle.begin(), idle.end()), *std::max_element(idle.begin(), idle.end()));
    // Each watcher round beside the idle round just before it, so that drift in the machine's
    // load cancels out.
    std::vector<double> ratios;
    for (int round = 0; round < CpuRounds; ++round)
        ratios.push_back(waiting[size_t(round)] / idle[size_t(round)]);
    std::printf("  watcher, both sides waiting     %7.3f  (%.3f .. %.3f)   %.2fx the idle timer, median of the rounds'"
                " ratios %.2fx (goal at most %.2fx)\n",
                mean(waiting), *std::min_element(waiting.begin(), waiting.end()),
                *std::max_element(waiting.begin(), waiting.end()), mean(waiting) / mean(idle), percentile(ratios, 0.5),
                CpuGoal);
    return 0;
}
