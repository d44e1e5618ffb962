// The browser bridge. With a real headless browser: how long after a page loads its address
// is answered on the conversation, polled every 50 ms as the watcher does. Then, without a
// browser: what each bridge (the Chromium family's and Firefox's) costs at rest while the
// watcher keeps asking, side by side with a plain C server answering the same requests
// (floor_dde_server), in CPU time and memory.
//
// Usage: bench_bridge [--firefox] [--navigations N] [--rest-seconds S] [--rest-only]
//                     [--bridge PROGRAM]   (at rest: another build of the bridge, to compare)
#include "../tests/bridge/headlessbrowser_helper.h"
#include "../tests/bridge/pageserver_helper.h"

#include "bridge/BridgeIds.h"
#include "bridge/NativeMessageFramer.h"
#include "platform/ConversationFolder.h"
#include "platform/ConversationClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// Serves as the tick period, as the step of the waiting loops and as the upper bound of the random
// delay before a page is released, so changing it keeps the three in proportion.
constexpr int PollMs = 50;
constexpr int DefaultNavigations = 50;
constexpr int DefaultRestSeconds = 60;
constexpr int StartTimeoutMs = 90000;
constexpr int StepTimeoutMs = 30000;
const QString Topic = QStringLiteral("WWW_GetWindowInfo");
const QString Item = QStringLiteral("-1");

// Runs an event loop for the given time instead of sleeping, so sockets, child processes and
// timers on this thread are still served while a caller waits.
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
std::optional<QByteArray> tick(ConversationClient &client)
{
    // An unanswered first request ends the tick, so such a tick makes one request instead of two.
    if (!client.request(Item))
        return std::nullopt;
    return client.request(Item);
}

// Picks the value at the nearest rank without interpolating. The vector is taken by value because
// it is sorted here, and an empty series gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With 50 values and p = 0.95 this is 0.95 * 49 + 0.5 = 47.05, so index 47. The min keeps p =
    // 1 on the last element.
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
    // Running total since the threads started, so only the difference of two samples says what a
    // period cost.
    double cpuSeconds = 0;
    long rssKiB = 0;
    long peakRssKiB = 0;
};

// CPU time from the scheduler's own account (nanoseconds, every thread), which is much finer
// than the clock ticks of /proc/<pid>/stat; memory from /proc/<pid>/status.
std::optional<ProcessSample> sample(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // A process that has gone has no folder under /proc, and QProcess gives pid 0 once its program
    // has ended, so both cases return nothing rather than zeros.
    if (!tasks.exists() || !status.open(QIODevice::ReadOnly))
        return std::nullopt;
    ProcessSample s;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        // The first field of schedstat is the time spent on the CPU in nanoseconds. A thread that
        // ends between the listing and this open adds nothing.
        if (schedstat.open(QIODevice::ReadOnly))
            s.cpuSeconds += double(schedstat.readAll().split(' ').first().toLongLong()) / 1e9;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Takes the number between the colon and the unit: "VmRSS:   10240 kB" becomes "10240 kB"
        // after trimming, then 10240.
        const auto kib = [&line] { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong(); };
        if (line.startsWith("VmRSS:"))
            s.rssKiB = kib();
        else if (line.startsWith("VmHWM:"))
            s.peakRssKiB = kib();
    }
    return s;
}

// Blocks until the child has printed a whole line and accepts only "ready". The time limit applies
// to each wait for output, and a child that exits first gives false.
bool waitForReady(QProcess &process)
{
    // Output can arrive in pieces, so one successful read does not mean that a full line is there.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(StartTimeoutMs))
            return false;
    }
    return process.readLine().trimmed() == "ready";
}

// One side at rest: a bridge started as its browser starts it, holding one report, and the
// plain C server beside it with the same answer.
struct RestSide
{
    QString program;
    QString service;
    QStringList bridgeArguments;
    QProcess bridge;
    QProcess floor;
    ConversationClient bridgeClient;
    ConversationClient floorClient;
    // Both samples are filled by measureRest after the warm-up, and stay empty if the process had
    // already ended by then.
    std::optional<ProcessSample> bridgeBefore;
    std::optional<ProcessSample> floorBefore;

    // Brings both servers to the state where they give the same bytes for the same request. After
    // a false result measureRest returns at once, and the QProcess destructors kill whatever was
    // started.
    bool start(const QString &url, const QString &title)
    {
        bridge.start(program, bridgeArguments);
        if (!bridge.waitForStarted(StartTimeoutMs))
            return false;
        const QByteArray report = QJsonDocument(QJsonObject{{"url", url}, {"title", title}}).toJson(QJsonDocument::Compact);
        // The bridge gets its report as a browser would send it, framed on standard input.
        // QProcess buffers the write, and the event loop run by pause() below passes it on.
        bridge.write(NativeMessageFramer::encode(report));
        // The floor gets its socket path, topic and finished answer as arguments. The "Floor"
        // prefix gives it an address of its own, which floorClient opens below by the same name.
        floor.start(QStringLiteral(PURLNOTE_FLOOR_SERVER_EXE),
                    {ConversationFolder::socketPath(QStringLiteral("Floor") + service), Topic,
                     QString::fromUtf8(windowInfo(url, title))});
        if (!waitForReady(floor))
            return false;
        const QByteArray expected = windowInfo(url, title);
        QDeadlineTimer deadline(StartTimeoutMs);
        // The bridge may listen before it has read the report, so an open conversation is not
        // enough: the loop goes on until the answer is the expected one.
        while (!bridgeClient.isOpen() || bridgeClient.request(Item) != expected) {
            if (deadline.hasExpired())
                return false;
            if (!bridgeClient.isOpen())
                bridgeClient.open(service, Topic);
            pause(PollMs);
        }
        // One attempt is enough here, since the floor has already printed "ready".
        return floorClient.open(QStringLiteral("Floor") + service, Topic) && floorClient.request(Item) == expected;
    }

    // Ends both children by closing their standard input, which is how a browser tells its
    // messaging host to finish. One still running after the time limit is killed.
    void stop()
    {
        for (QProcess *process : {&bridge, &floor}) {
            process->closeWriteChannel();
            if (!process->waitForFinished(StartTimeoutMs))
                process->kill();
            // Waits for a child that was just killed; for one that has already finished it returns
            // at once.
            process->waitForFinished();
        }
    }
};

// Each bridge and its floor, asked side by side as the watcher asks: two requests a tick,
// every PollMs, the order of the two servers swapped each tick.
bool measureRest(int restSeconds, const QString &program)
{
    RestSide sides[2];
    sides[0].program = sides[1].program = program;
    sides[0].service = QStringLiteral("IExplore");
    // The bridge is not told its service directly. Both sides run the same program, and only these
    // arguments differ: a Chromium browser passes the origin of the calling extension, Firefox the
    // manifest path and the add-on's id.
    sides[0].bridgeArguments = {QStringLiteral("chrome-extension://") + QLatin1String(BridgeIds::ChromiumExtensionId)
                                + QLatin1Char('/')};
    sides[1].service = QStringLiteral("FireFox");
    sides[1].bridgeArguments = {QStringLiteral("/nonexistent/org.purlnote.bridge.json"),
                                QLatin1String(BridgeIds::FirefoxAddonId)};
    for (RestSide &side : sides) {
        if (!side.start(QStringLiteral("http://127.0.0.1:8080/page/at/rest.html?q=purlnote"),
                        QStringLiteral("A page at rest"))) {
            std::fprintf(stderr, "The %s bridge or its floor did not come up.\n", qPrintable(side.service));
            return false;
        }
    }

    long ticks = 0;
    const auto tickAll = [&sides, &ticks] {
        for (RestSide &side : sides) {
            // Even ticks ask the floor first and odd ticks the bridge first, so neither server
            // gains from always coming second.
            if (ticks % 2) {
                tick(side.bridgeClient);
                tick(side.floorClient);
            } else {
                tick(side.floorClient);
                tick(side.bridgeClient);
            }
        }
        // Counted once after both sides, so they share the same order within a tick.
        ++ticks;
    };
    // Settles allocations and caches before the count starts.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) {
        tickAll();
        pause(PollMs);
    }
    for (RestSide &side : sides) {
        side.bridgeBefore = sample(side.bridge.processId());
        side.floorBefore = sample(side.floor.processId());
    }
    // The warm-up's ticks, at most about 20 in its second, must not count in the rates and the
    // cost per request below.
    ticks = 0;
    clock.restart();
    // A repeating timer keeps the period at PollMs, while calling pause() after each tick would
    // add the time of the requests to it.
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(PollMs);
    QEventLoop run;
    QObject::connect(&ticker, &QTimer::timeout, &run, [&] {
        tickAll();
        // The cast comes before the multiplication because an int would overflow from 2,147,484
        // seconds on.
        if (clock.elapsed() >= qint64(restSeconds) * 1000)
            run.quit();
    });
    ticker.start();
    run.exec();
    // The measured time is used rather than the requested one, as the last tick ends a little
    // after the limit.
    const double seconds = double(clock.elapsed()) / 1000.0;

    std::printf("At rest over %.1f s, %ld ticks, %.1f requests a second to each server:\n", seconds, ticks,
                2.0 * double(ticks) / seconds);
    bool ok = true;
    for (RestSide &side : sides) {
        // Must be read before stop(), because an ended process has no figures left in /proc.
        const auto bridgeAfter = sample(side.bridge.processId());
        const auto floorAfter = sample(side.floor.processId());
        if (!side.bridgeBefore || !side.floorBefore || !bridgeAfter || !floorAfter) {
            std::fprintf(stderr, "The %s bridge or its floor ended during the rest.\n", qPrintable(side.service));
            ok = false;
            continue;
        }
        const double bridgeCpu = bridgeAfter->cpuSeconds - side.bridgeBefore->cpuSeconds;
        const double floorCpu = floorAfter->cpuSeconds - side.floorBefore->cpuSeconds;
        // As an example, 120 ms of CPU over 60 s is 0.2 % of a core, and over 1200 ticks, so 2400
        // requests, 50 us a request. A floor with no measured CPU time prints a ratio of 0 instead
        // of dividing by zero.
        std::printf("  %-8s bridge CPU %7.1f ms (%.3f %% of a core)   C floor %6.1f ms (%.3f %%)   ratio %.2f"
                    "   (%.1f / %.1f us a request)\n",
                    qPrintable(side.service), bridgeCpu * 1e3, 100.0 * bridgeCpu / seconds, floorCpu * 1e3,
                    100.0 * floorCpu / seconds, floorCpu > 0 ? bridgeCpu / floorCpu : 0.0,
                    1e6 * bridgeCpu / double(2 * ticks), 1e6 * floorCpu / double(2 * ticks));
        std::printf("  %-8s bridge resident %ld KiB (peak %ld KiB)   C floor %ld KiB\n", "",
                    bridgeAfter->rssKiB, bridgeAfter->peakRssKiB, floorAfter->rssKiB);
        side.stop();
    }
    return ok;
}

QString versionOf(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// Page to answer with a real browser; 2 when that browser is not installed.
int measureBrowser(HeadlessBrowser::Kind kind, int navigations, const QString &ddeDir)
{
    HeadlessBrowser browser(kind, QStringLiteral(PURLNOTE_BRIDGE_EXE), QStringLiteral(PURLNOTE_SOURCE_DIR));
    if (browser.executable().isEmpty()) {
        std::printf("%s is not installed: page to answer not measured.\n", qPrintable(browser.name()));
        // Kept apart from 1, so that main still goes on to the measurement at rest.
        return 2;
    }
    if (!browser.prepare(ddeDir)) {
        std::fprintf(stderr, "%s\n", qPrintable(browser.error()));
        return 1;
    }

    PageServer pages;
    if (!pages.listen())
        return 1;
    const auto pagePath = [](int i) { return QStringLiteral("/page%1.html").arg(i); };
    const auto pageTitle = [](int i) { return QStringLiteral("Page %1").arg(i); };
    // One page more than there are navigations: page 0 only gets the browser going and is left out
    // of the results.
    for (int i = 0; i <= navigations; ++i)
        pages.addPage(pagePath(i), pageTitle(i));

    std::printf("%s, %d navigations\n", qPrintable(versionOf(browser.executable())), navigations);
    if (!browser.start(pages.url(pagePath(0)))) {
        std::fprintf(stderr, "%s\n", qPrintable(browser.error()));
        return 1;
    }

    ConversationClient client;
    QDeadlineTimer startDeadline(StartTimeoutMs);
    // The browser itself starts the bridge, so the conversation can be opened only some time after
    // the browser is up.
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
    // The page the browser is expected to show. An entry of -1 in answeredAt means that page has
    // not been answered yet.
    int current = 0;
    bool failed = false;
    QEventLoop run;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(PollMs);
    QElapsedTimer pageClock;
    pageClock.start();
    QObject::connect(&ticker, &QTimer::timeout, &run, [&] {
        // Without this, ticks before the release would overwrite the recorded time and schedule a
        // second move.
        if (answeredAt[std::size_t(current)] >= 0)
            return; // told to move on, not there yet
        // A failed tick gives nullopt, which equals no answer, so it simply counts as not there
        // yet.
        if (tick(client) != windowInfo(pages.url(pagePath(current)), pageTitle(current))) {
            // Page 0 gets the longer limit because its time includes the browser's start.
            if (pageClock.elapsed() > (current == 0 ? StartTimeoutMs : StepTimeoutMs)) {
                std::fprintf(stderr, "Page %d never showed.\n%s\n", current, qPrintable(browser.logTail()));
                failed = true;
                run.quit();
            }
            return;
        }
        // Taken from the page server's clock, so it can be subtracted from the load and request
        // times kept there.
        answeredAt[std::size_t(current)] = pages.nowNs();
        if (current == navigations) {
            run.quit();
            return;
        }
        // Waits 0 to 49 ms. The captured locals are still alive when this fires, because
        // run.exec() returns only after the last page or a failure.
        QTimer::singleShot(int(QRandomGenerator::global()->bounded(PollMs)), &run, [&] {
            // Must come before the increment, as it releases the present page towards the one
            // after it.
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
        // A page whose load event was never recorded is left out of this series, so its n can be
        // smaller than that of the request series.
        if (pages.loadedAtNs(pagePath(i)) >= 0)
            fromLoad.push_back(double(answered - pages.loadedAtNs(pagePath(i))) / 1e6);
        fromRequest.push_back(double(answered - pages.servedAtNs(pagePath(i))) / 1e6);
    }

    std::printf("Page to answer, client ticking every %d ms:\n", PollMs);
    printSeries("from the page's load event", fromLoad);
    printSeries("from the page's request at the server", fromRequest);
    std::printf("  (a negative time: the answer was there before the load event fired)\n");

    browser.stop();
    return 0;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A missing option, or one without a value after it, gives the fallback. Text that is not a
    // number becomes 0, which the callers raise to 1.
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
    // Set before any child starts, since the browser, the bridges and the floors inherit the
    // environment, and this process and its children must agree on the folder.
    qputenv("PURLNOTE_DDE_DIR", ddeDir.path().toLocal8Bit());

    std::printf("bench_bridge\n");
    // Only 1 stops the run; a browser that is not installed gives 2, and the measurement at rest
    // still follows.
    if (!args.contains(QStringLiteral("--rest-only")) && measureBrowser(kind, navigations, ddeDir.path()) == 1)
        return 1;
    const qsizetype bridgeAt = args.indexOf(QStringLiteral("--bridge"));
    const QString program = bridgeAt >= 0 && bridgeAt + 1 < args.size() ? args.at(bridgeAt + 1)
                                                                       : QStringLiteral(PURLNOTE_BRIDGE_EXE);
    return measureRest(restSeconds, program) ? 0 : 1;
}
