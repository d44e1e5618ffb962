// The watcher against two fake browsers on the conversation layer:
//  1. time from a browser's address change to its note window being visible (200 changes);
//  2. the program's CPU time per second of watching two connected browsers (main thread only:
//     the fake browsers run on their own threads);
//  3. resident memory while 1 000 note windows are opened and replaced.

#include "fakebrowser_helper.h"

#include "ui/ErrorBox.h"
#include "app/MainForm.h"
#include "ui/FormList.h"
#include "note/MemoForm.h"
#include "store/LinkStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int Changes = 200;
constexpr int WatchSeconds = 30;
constexpr int NoteWindows = 1000;
constexpr int NoteRounds = 3;

QString pageAddress(int index)
{
    return QStringLiteral("http://127.0.0.1/page/%1").arg(index);
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// Runs the event loop (idle between events) until done() or the time-out.
void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FormList forms;
    ErrorBox::setPresenter([](const QString &text) { std::printf("error: %s\n", qPrintable(text)); });

    QTemporaryDir root;
    QDir::setCurrent(root.path());
    const QString dde = root.filePath(QStringLiteral("dde"));
    QDir().mkpath(dde);
    QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PURLNOTE_DDE_DIR", dde.toUtf8());
    {
        LinkTable table;
        LinkCache cache;
        LinkStore::OpenLinkStore(table, cache);
        for (int i = 0; i < Changes; ++i) {
            table.BeginInsert();
            table.setFieldString(QStringLiteral("Link"), pageAddress(i));
            table.setFieldString(QStringLiteral("MemoData"), QStringLiteral("note %1").arg(i));
            table.PostRow();
        }
    }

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

    // 2. CPU of the watching thread, both browsers connected and at rest.
    const double cpuBefore = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(WatchSeconds * 1000);
    const double cpu = threadCpuSeconds() - cpuBefore;
    const double seconds = double(wall.elapsed()) / 1000.0;
    std::printf("watching two browsers for %.0f s: %.2f ms CPU per second (%.3f%% of one core), %d + %d requests\n",
                seconds, cpu * 1000.0 / seconds, cpu * 100.0 / seconds, ie.requestCount(), firefox.requestCount());

    // 3. Note windows opened and replaced, driven tick by tick.
    form.Timer1->stop();
    std::printf("resident memory while note windows are opened and replaced:\n");
    for (int round = 1; round <= NoteRounds; ++round) {
        for (int i = 0; i < NoteWindows; ++i) {
            form.rigeragain1Click();
            form.Timer1Timer();
            QCoreApplication::processEvents();
        }
        std::printf("  after %5d windows: %ld KiB (open forms: %d, widgets: %d)\n", round * NoteWindows, residentKiB(),
                    int(forms.count()), int(QApplication::allWidgets().size()));
    }
    return 0;
}
