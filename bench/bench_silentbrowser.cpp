// The watcher with one browser that accepts the conversation and never answers, beside the
// same with both browsers answering, measured in the same run:
//  1. time from the live (Firefox) side's address change to its note window being mapped,
//     with the real 50 ms timer (median, 95th percentile, max over the changes);
//  2. the longest stretch the GUI thread was busy or blocked meanwhile: a probe thread posts
//     an event every 2 ms and the GUI thread notes how late each one runs.
// The silent side keeps the default 10 s request time-out, so its hold recurs during the run.

#include "fakebrowser_helper.h"
#include "BenchSupport.h"
#include "WatchBench.h"
#include "scriptedbrowser_helper.h"

#include "app/MainForm.h"
#include "note/MemoForm.h"
#include "store/LinkStore.h"
#include "ui/ErrorBox.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using BenchSupport::percentile;
using WatchBench::mapped;
using WatchBench::threadCpuSeconds;
using WatchBench::waitFor;

constexpr int Changes = 150;
constexpr int NoteWaitMs = 2000;
constexpr int ProbeEveryMs = 2;
constexpr double LatencyGoalMs = 110;
constexpr double StretchGoalMs = 60;

QString pageAddress(int index)
{
    return QStringLiteral("http://127.0.0.1/page/%1").arg(index);
}




// Posts an event to the GUI thread every few milliseconds; the latest any of them ran is
// the longest the GUI thread did not get to its queue.
class StretchProbe
{
public:
    explicit StretchProbe(QObject *receiver)
        : m_receiver(receiver)
        , m_thread([this] { run(); })
    {
    }
    ~StretchProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    double longestMs() const { return double(m_longestNs.load()) / 1e6; }

private:
    void run()
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_stop) {
            const qint64 posted = clock.nsecsElapsed();
            QMetaObject::invokeMethod(m_receiver, [this, posted, &clock] {
                const qint64 late = clock.nsecsElapsed() - posted;
                qint64 seen = m_longestNs.load();
                while (late > seen && !m_longestNs.compare_exchange_weak(seen, late)) {
                }
            }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(ProbeEveryMs));
        }
    }

    QObject *m_receiver;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_longestNs{0};
    std::thread m_thread;
};

struct Figures
{
    std::vector<double> latencies;
    int missed = 0;
    double longestStretchMs = 0;
};

// Firefox moves through the stored pages; IE is served by `ieServer` (answering or silent).
Figures measure(FakeBrowser &firefox, int firstPage)
{
    Figures figures;
    TMainForm form;
    if (!form.FireFoxConnected || !form.IEConnected) {
        std::printf("watcher did not connect\n");
        std::exit(1);
    }
    // Settle: the first ticks, and the silent side's first request is open.
    waitFor([] { return false; }, 300);
    QObject anchor;
    {
        StretchProbe probe(&anchor);
        for (int i = firstPage; i < firstPage + Changes; ++i) {
            const QString memo = QStringLiteral("note %1").arg(i);
            QElapsedTimer clock;
            clock.start();
            firefox.setPage(pageAddress(i));
            waitFor([&] { return mapped(form.FireFoxNote) && form.FireFoxNote->memoOne->toPlainText() == memo; },
                    NoteWaitMs);
            if (!mapped(form.FireFoxNote) || form.FireFoxNote->memoOne->toPlainText() != memo)
                ++figures.missed;
            figures.latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        // The probe's last events run before it is read.
        waitFor([] { return false; }, 20);
        figures.longestStretchMs = probe.longestMs();
    }
    return figures;
}

void print(const char *label, const Figures &f)
{
    std::printf("  %-28s median %6.1f ms  p95 %6.1f ms  max %7.1f ms  missed %d   longest GUI stretch %6.1f ms\n",
                label, percentile(f.latencies, 0.5), percentile(f.latencies, 0.95),
                *std::max_element(f.latencies.begin(), f.latencies.end()), f.missed, f.longestStretchMs);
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
    WatchBench::storePages(2 * Changes, pageAddress);

    FakeBrowser firefox(QStringLiteral("FireFox"));
    if (!firefox.start()) {
        std::printf("fake browser could not listen\n");
        return 1;
    }
    firefox.setPage(QStringLiteral("http://127.0.0.1/start"));

    Figures answering, silent;
    {
        FakeBrowser ie(QStringLiteral("IExplore"));
        if (!ie.start())
            return 1;
        ie.setPage(QStringLiteral("http://127.0.0.1/other"));
        answering = measure(firefox, 0);
    }
    {
        ScriptedBrowser ie(QStringLiteral("IExplore"), ScriptedBrowser::Mode::Silent);
        if (!ie.start())
            return 1;
        silent = measure(firefox, Changes);
    }
    std::printf("Firefox address change to its note mapped, %d changes each, 50 ms timer:\n", Changes);
    print("IE answering", answering);
    print("IE silent (10 s time-out)", silent);
    std::printf("  p95 silent / answering %.2fx (goal 1.0x, at most %.0f ms); longest stretch goal at most %.0f ms\n",
                percentile(silent.latencies, 0.95) / percentile(answering.latencies, 0.95), LatencyGoalMs,
                StretchGoalMs);
    return 0;
}
