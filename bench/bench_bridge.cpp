// The browser bridge with a real headless browser: how long after a page loads its address
// is answered on the conversation, polled every 50 ms as the watcher does; and what the
// bridge costs in CPU time and memory while the browser rests and the watcher keeps asking.
//
// Usage: bench_bridge [--firefox] [--navigations N] [--rest-seconds S]
#include "../tests/bridge/headlessbrowser_helper.h"
#include "../tests/bridge/pageserver_helper.h"

#include "platform/DdeClientConv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr int PollMs = 50;
constexpr int DefaultNavigations = 50;
constexpr int DefaultRestSeconds = 60;
constexpr int StartTimeoutMs = 90000;
constexpr int StepTimeoutMs = 30000;
const QString Topic = QStringLiteral("WWW_GetWindowInfo");
const QString Item = QStringLiteral("-1");

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray windowInfo(const QString &url, const QString &title)
{
    return '"' + url.toUtf8() + "\",\"" + title.toUtf8() + '"';
}

// The watcher's tick: one request as a test, a second for the text.
std::optional<QByteArray> tick(DdeClientConv &client)
{
    if (!client.request(Item))
        return std::nullopt;
    return client.request(Item);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t rank = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[rank];
}

void printSeries(const char *what, const std::vector<double> &ms)
{
    std::printf("  %-38s median %7.1f ms   p95 %7.1f ms   min %7.1f   max %7.1f   (n=%zu)\n", what,
                percentile(ms, 0.5), percentile(ms, 0.95), percentile(ms, 0), percentile(ms, 1), ms.size());
}

struct ProcessSample
{
    double cpuSeconds = 0;
    long rssKiB = 0;
    long peakRssKiB = 0;
};

std::optional<ProcessSample> sample(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // After "(comm) ": state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    ProcessSample s;
    s.cpuSeconds = double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kib = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong(); };
        if (line.startsWith("VmRSS:"))
            s.rssKiB = kib();
        else if (line.startsWith("VmHWM:"))
            s.peakRssKiB = kib();
    }
    return s;
}

QString versionOf(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name, int fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int navigations = std::max(1, option(QStringLiteral("--navigations"), DefaultNavigations));
    const int restSeconds = std::max(1, option(QStringLiteral("--rest-seconds"), DefaultRestSeconds));
    const auto kind = args.contains(QStringLiteral("--firefox")) ? HeadlessBrowser::Kind::Firefox
                                                                 : HeadlessBrowser::Kind::Chromium;

    QTemporaryDir ddeDir;
    if (!ddeDir.isValid())
        return 1;
    qputenv("PURLNOTE_DDE_DIR", ddeDir.path().toLocal8Bit());

    HeadlessBrowser browser(kind, QStringLiteral(PURLNOTE_BRIDGE_EXE), QStringLiteral(PURLNOTE_SOURCE_DIR));
    if (browser.executable().isEmpty()) {
        std::printf("%s is not installed: nothing measured.\n", qPrintable(browser.name()));
        return 2;
    }
    if (!browser.prepare(ddeDir.path())) {
        std::fprintf(stderr, "%s\n", qPrintable(browser.error()));
        return 1;
    }

    PageServer pages;
    if (!pages.listen())
        return 1;
    const auto pagePath = [](int i) { return QStringLiteral("/page%1.html").arg(i); };
    const auto pageTitle = [](int i) { return QStringLiteral("Page %1").arg(i); };
    for (int i = 0; i <= navigations; ++i)
        pages.addPage(pagePath(i), pageTitle(i));

    std::printf("bench_bridge: %s, %d navigations, %d s at rest\n", qPrintable(versionOf(browser.executable())),
                navigations, restSeconds);
    if (!browser.start(pages.url(pagePath(0)))) {
        std::fprintf(stderr, "%s\n", qPrintable(browser.error()));
        return 1;
    }

    DdeClientConv client;
    QDeadlineTimer startDeadline(StartTimeoutMs);
    while (!client.open(browser.service(), Topic)) {
        if (startDeadline.hasExpired()) {
            std::fprintf(stderr, "The bridge did not come up.\n%s\n", qPrintable(browser.logTail()));
            return 1;
        }
        pause(PollMs);
    }

    // A free-running tick, as the watcher's timer: each page is told to move on at a random
    // point between two ticks, so the times are not locked to the tick's phase.
    std::vector<qint64> answeredAt(std::size_t(navigations) + 1, -1);
    int current = 0;
    bool failed = false;
    QEventLoop run;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(PollMs);
    QElapsedTimer pageClock;
    pageClock.start();
    QObject::connect(&ticker, &QTimer::timeout, &run, [&] {
        if (answeredAt[std::size_t(current)] >= 0)
            return; // told to move on, not there yet
        if (tick(client) != windowInfo(pages.url(pagePath(current)), pageTitle(current))) {
            if (pageClock.elapsed() > (current == 0 ? StartTimeoutMs : StepTimeoutMs)) {
                std::fprintf(stderr, "Page %d never showed.\n%s\n", current, qPrintable(browser.logTail()));
                failed = true;
                run.quit();
            }
            return;
        }
        answeredAt[std::size_t(current)] = pages.nowNs();
        if (current == navigations) {
            run.quit();
            return;
        }
        QTimer::singleShot(int(QRandomGenerator::global()->bounded(PollMs)), &run, [&] {
            pages.releaseNext(pagePath(current), pages.url(pagePath(current + 1)));
            ++current;
            pageClock.restart();
        });
    });
    ticker.start();
    run.exec();
    ticker.stop();
    if (failed)
        return 1;

    // The load event may reach the server a little after the answer.
    QDeadlineTimer loadDeadline(StepTimeoutMs);
    while (pages.loadedAtNs(pagePath(navigations)) < 0 && !loadDeadline.hasExpired())
        pause(PollMs);
    std::vector<double> fromLoad;
    std::vector<double> fromRequest;
    for (int i = 1; i <= navigations; ++i) {
        const qint64 answered = answeredAt[std::size_t(i)];
        if (pages.loadedAtNs(pagePath(i)) >= 0)
            fromLoad.push_back(double(answered - pages.loadedAtNs(pagePath(i))) / 1e6);
        fromRequest.push_back(double(answered - pages.servedAtNs(pagePath(i))) / 1e6);
    }

    std::printf("Page to answer, client ticking every %d ms:\n", PollMs);
    printSeries("from the page's load event", fromLoad);
    printSeries("from the page's request at the server", fromRequest);
    std::printf("  (a negative time: the answer was there before the load event fired)\n");

    const qint64 bridge = browser.bridgePid();
    const std::optional<ProcessSample> before = bridge > 0 ? sample(bridge) : std::nullopt;
    if (!before) {
        std::fprintf(stderr, "Cannot find the bridge process.\n");
        return 1;
    }
    QElapsedTimer rest;
    rest.start();
    long ticks = 0;
    while (rest.elapsed() < qint64(restSeconds) * 1000) {
        tick(client);
        ++ticks;
        pause(PollMs);
    }
    const std::optional<ProcessSample> after = sample(bridge);
    if (!after) {
        std::fprintf(stderr, "The bridge ended during the rest.\n");
        return 1;
    }
    const double seconds = double(rest.elapsed()) / 1000.0;
    std::printf("Bridge (pid %lld) over %.1f s at rest, %ld watcher ticks (2 requests each):\n", bridge, seconds, ticks);
    std::printf("  CPU time %.3f s (%.3f %% of one core)\n", after->cpuSeconds - before->cpuSeconds,
                100.0 * (after->cpuSeconds - before->cpuSeconds) / seconds);
    std::printf("  resident memory %ld KiB at start, %ld KiB at end, peak %ld KiB\n", before->rssKiB, after->rssKiB,
                after->peakRssKiB);

    browser.stop();
    return 0;
}
