// The watcher against two fake browsers on the conversation layer:
//  1. time from a browser's address change to its note window being visible (200 changes);
//  2. the program's CPU time per second of watching two connected browsers at rest (main thread
//     only: the fake browsers run on their own threads), beside its floors measured in the same
//     run, in alternating rounds: an idle Qt 50 ms timer on the same thread, and a plain C client
//     (bench/watch_floor_client.c) making the same four sequential round trips a tick; beside them,
//     as peers, that client overlapping the two sides and that client only waking, whose
//     difference is what the overlapped round trips alone cost;
//  3. resident memory while 1 000 note windows are opened and replaced.

#include "fakebrowser_helper.h"
#include "WatchBench.h"

#include "ui/ErrorBox.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "note/MemoForm.h"
#include "store/LinkStore.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using BenchSupport::percentile;
using WatchBench::mapped;
using WatchBench::threadCpuSeconds;
using WatchBench::waitFor;

constexpr int Changes = 200;
constexpr int WatchRounds = 3;
constexpr int RoundSeconds = 10;
constexpr double CpuGoal = 0.8; // of the floors' sum
constexpr int NoteWindows = 1000;
constexpr int NoteRounds = 3;

QString pageAddress(int index)
{
    return QStringLiteral("http://127.0.0.1/page/%1").arg(index);
}


// This thread's voluntary context switches: each is one sleep and wake-up.
long threadSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}


// Runs the event loop (idle between events) until done() or the time-out.

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct CpuSample
{
    double cpuMs = 0;
    double seconds = 0;
    long requests = 0;
    long sleeps = 0;
};

struct CpuFigure
{
    CpuSample total;
    void add(const CpuSample &sample)
    {
        total.cpuMs += sample.cpuMs;
        total.seconds += sample.seconds;
        total.requests += sample.requests;
        total.sleeps += sample.sleeps;
    }
    double sleepsPerSecond() const { return double(total.sleeps) / total.seconds; }
    double msPerSecond() const { return total.cpuMs / total.seconds; }
    double requestsPerSecond() const { return double(total.requests) / total.seconds; }
};

// This thread's CPU while the event loop runs for `seconds`; `requests` tells how many were served.
CpuSample measureThread(int seconds, const std::function<int()> &requests)
{
    const double cpuBefore = threadCpuSeconds();
    const long sleepsBefore = threadSleeps();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    return {(threadCpuSeconds() - cpuBefore) * 1000.0, double(wall.nsecsElapsed()) / 1e9, requests(),
            threadSleeps() - sleepsBefore};
}

// The plain C client against the same fake browsers, as a process of its own; its own loop's CPU.
std::optional<CpuSample> runFloorClient(const QString &folder, int seconds, const QString &mode)
{
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(QStringLiteral(WATCH_FLOOR_CLIENT), {folder, QString::number(seconds), mode});
    if (!client.waitForFinished((seconds + 10) * 1000) || client.exitCode() != 0)
        return std::nullopt;
    CpuSample sample;
    for (const QByteArray &field : client.readAllStandardOutput().trimmed().split(' ')) {
        const QByteArray value = field.mid(field.indexOf('=') + 1);
        if (field.startsWith("cpu_ms="))
            sample.cpuMs = value.toDouble();
        else if (field.startsWith("seconds="))
            sample.seconds = value.toDouble();
        else if (field.startsWith("requests="))
            sample.requests = value.toLong();
        else if (field.startsWith("sleeps="))
            sample.sleeps = value.toLong();
    }
    if (sample.seconds <= 0)
        return std::nullopt;
    return sample;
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
    WatchBench::storePages(Changes, pageAddress);

    FakeBrowser ie(QStringLiteral("IExplore"));
    FakeBrowser firefox(QStringLiteral("FireFox"));
    if (!ie.start() || !firefox.start()) {
        std::printf("fake browsers could not listen\n");
        return 1;
    }
    ie.setPage(QStringLiteral("http://127.0.0.1/start"));
    firefox.setPage(QStringLiteral("http://127.0.0.1/other"));

    TMainForm form;
    if (!form.IEConnected || !form.FireFoxConnected) {
        std::printf("watcher did not connect\n");
        return 1;
    }

    // 1. Address change to visible note, with the real 50 ms timer.
    std::vector<double> latencies;
    for (int i = 0; i < Changes; ++i) {
        const QString memo = QStringLiteral("note %1").arg(i);
        QElapsedTimer clock;
        clock.start();
        ie.setPage(pageAddress(i));
        waitFor([&] { return form.IENote && form.IENote->isVisible() && form.IENote->memoOne->toPlainText() == memo; },
                2000);
        latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("address change to note visible over %d changes: median %.1f ms, 95th percentile %.1f ms, max %.1f ms\n",
                Changes, percentile(latencies, 0.5), percentile(latencies, 0.95),
                *std::max_element(latencies.begin(), latencies.end()));

    // 2. CPU at rest, beside the floors, round after round so that the machine's noise hits all alike.
    form.Timer1->stop();
    CpuFigure idleTimer, floorClient, overlappedClient, tickingClient, watcher;
    for (int round = 0; round < WatchRounds; ++round) {
        {
            QTimer idle;
            idle.setInterval(50);
            QObject::connect(&idle, &QTimer::timeout, [] {});
            idle.start();
            idleTimer.add(measureThread(RoundSeconds, [] { return 0; }));
        }
        for (auto [mode, figure] : {std::pair{"sequential", &floorClient}, std::pair{"overlapped", &overlappedClient},
                                    std::pair{"ticks", &tickingClient}}) {
            const auto measured = runFloorClient(dde, RoundSeconds, QLatin1String(mode));
            if (!measured) {
                std::printf("the C floor client failed\n");
                return 1;
            }
            figure->add(*measured);
        }
        form.Timer1->start();
        const int before = ie.requestCount() + firefox.requestCount();
        watcher.add(measureThread(RoundSeconds, [&] { return ie.requestCount() + firefox.requestCount() - before; }));
        form.Timer1->stop();
    }
    const double floor = idleTimer.msPerSecond() + floorClient.msPerSecond();
    std::printf("watching two browsers at rest, %d rounds of %d s, CPU ms per second (requests per second) "
                "[sleeps a second]:\n",
                WatchRounds, RoundSeconds);
    std::printf("  idle Qt 50 ms timer                 %7.3f          [%.1f]\n", idleTimer.msPerSecond(),
                idleTimer.sleepsPerSecond());
    std::printf("  C client, 4 sequential trips a tick %7.3f  (%.1f)  [%.1f]\n", floorClient.msPerSecond(),
                floorClient.requestsPerSecond(), floorClient.sleepsPerSecond());
    std::printf("  floor (the two above)               %7.3f\n", floor);
    std::printf("  C client, the two sides overlapped  %7.3f  (%.1f)  [%.1f]  peer, not part of the floor\n",
                overlappedClient.msPerSecond(), overlappedClient.requestsPerSecond(),
                overlappedClient.sleepsPerSecond());
    std::printf("  C client, its 50 ms wake-ups alone  %7.3f          [%.1f]\n", tickingClient.msPerSecond(),
                tickingClient.sleepsPerSecond());
    // A watcher with no cost of its own: the Qt timer that drives it and the overlapped trips alone.
    const double bound = idleTimer.msPerSecond() + overlappedClient.msPerSecond() - tickingClient.msPerSecond();
    std::printf("  idle timer + overlapped trips alone %7.3f                  %.2fx the floor: what no watcher can beat\n",
                bound, bound / floor);
    std::printf("  watcher                             %7.3f  (%.1f)  [%.1f]  %.2fx the floor (goal at most %.1fx)\n",
                watcher.msPerSecond(), watcher.requestsPerSecond(), watcher.sleepsPerSecond(),
                watcher.msPerSecond() / floor, CpuGoal);
    form.Timer1->start();

    // 3. Note windows opened and replaced, driven tick by tick.
    form.Timer1->stop();
    std::printf("resident memory while note windows are opened and replaced:\n");
    for (int round = 1; round <= NoteRounds; ++round) {
        for (int i = 0; i < NoteWindows; ++i) {
            form.rigeragain1Click();
            form.Timer1Timer();
            QCoreApplication::processEvents();
        }
        std::printf("  after %5d windows: %ld KiB (open forms: %d, widgets: %d)\n", round * NoteWindows, BenchSupport::residentKiB(),
                    int(forms.count()), int(QApplication::allWidgets().size()));
    }
    return 0;
}
