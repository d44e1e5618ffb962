// Real headless browsers with the real extension and bridge: what the watcher's conversation
// sees while the browser moves from page to page, and when the browser closes.
#include "headlessbrowser_helper.h"
#include "pageserver_helper.h"

#include "platform/DdeClientConv.h"
#include "platform/DdeServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

Q_DECLARE_METATYPE(HeadlessBrowser::Kind)

namespace {

const QString Topic = QStringLiteral("WWW_GetWindowInfo");
const QString Item = QStringLiteral("-1");
// A browser's first start in a new profile, with its extension, can take a while.
constexpr int StartTimeoutMs = 90000;
constexpr int StepTimeoutMs = 30000;
// As often as the watcher asks.
constexpr int PollMs = 50;
constexpr int RequestTimeoutMs = 5000;

QByteArray windowInfo(const QString &url, const QString &title)
{
    return '"' + url.toUtf8() + "\",\"" + title.toUtf8() + '"';
}

bool openWithin(DdeClientConv &client, const QString &service, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!client.open(service, Topic)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(PollMs * 4);
    }
    return true;
}

// Polls like the watcher until the reply is `expected`; gives the last reply seen.
QByteArray waitForReply(DdeClientConv &client, const QByteArray &expected, int ms)
{
    QDeadlineTimer deadline(ms);
    QByteArray last = "<no reply>";
    for (;;) {
        if (const std::optional<QByteArray> reply = client.request(Item)) {
            last = *reply;
            if (last == expected)
                return last;
        }
        if (deadline.hasExpired())
            return last;
        QTest::qWait(PollMs);
    }
}

} // namespace

class TestBridgeE2E : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void followsTheActiveTab_data();
    void followsTheActiveTab();

private:
    std::unique_ptr<QTemporaryDir> m_ddeDir;
};

void TestBridgeE2E::init()
{
    m_ddeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_ddeDir->isValid());
    qputenv("PURLNOTE_DDE_DIR", m_ddeDir->path().toLocal8Bit());
}

void TestBridgeE2E::followsTheActiveTab_data()
{
    QTest::addColumn<HeadlessBrowser::Kind>("kind");
    QTest::newRow("Chromium") << HeadlessBrowser::Kind::Chromium;
    QTest::newRow("Firefox") << HeadlessBrowser::Kind::Firefox;
}

void TestBridgeE2E::followsTheActiveTab()
{
    QFETCH(HeadlessBrowser::Kind, kind);

    HeadlessBrowser browser(kind, QStringLiteral(PURLNOTE_BRIDGE_EXE), QStringLiteral(PURLNOTE_SOURCE_DIR));
    if (browser.executable().isEmpty())
        QSKIP(qPrintable(browser.name() + QStringLiteral(" is not installed (scripts/deps.sh test installs it)")));
    QVERIFY2(browser.prepare(m_ddeDir->path()), qPrintable(browser.error()));
    const QString otherService = kind == HeadlessBrowser::Kind::Chromium ? QStringLiteral("FireFox")
                                                                         : QStringLiteral("IExplore");

    PageServer pages;
    QVERIFY(pages.listen());
    const QString first = QStringLiteral("/first.html");
    const QString second = QStringLiteral("/second.html");
    const QString opened = QStringLiteral("/opened.html");
    pages.addPage(first, QStringLiteral("First page"));
    pages.addPage(second, QStringLiteral("Second page"));
    pages.addPage(opened, QStringLiteral("Opened tab"));

    QVERIFY2(browser.start(pages.url(first)), qPrintable(browser.error()));
    const auto context = [&browser] { return (QStringLiteral("browser log:\n") + browser.logTail()).toUtf8(); };

    // The bridge starts once the extension runs; until then nobody serves the side.
    DdeClientConv client;
    client.setRequestTimeout(RequestTimeoutMs);
    QVERIFY2(openWithin(client, browser.service(), StartTimeoutMs), context().constData());
    QVERIFY(!QFileInfo::exists(DdeServer::socketPath(otherService)));

    struct Step
    {
        const char *what;
        QString page;     // the page told to move on, or empty for the start
        QString command;  // what it is told
        QByteArray expected;
    };
    const QList<Step> steps{
        {"start-up", {}, {}, windowInfo(pages.url(first), QStringLiteral("First page"))},
        {"navigation", first, pages.url(second), windowInfo(pages.url(second), QStringLiteral("Second page"))},
        {"title change", second, QStringLiteral("title:Second page, renamed"),
         windowInfo(pages.url(second), QStringLiteral("Second page, renamed"))},
        {"new tab activated", second, QStringLiteral("open:") + pages.url(opened),
         windowInfo(pages.url(opened), QStringLiteral("Opened tab"))},
        {"active tab closed", opened, QStringLiteral("close"),
         windowInfo(pages.url(second), QStringLiteral("Second page, renamed"))},
    };
    for (const Step &step : steps) {
        if (!step.page.isEmpty())
            pages.releaseNext(step.page, step.command);
        const QByteArray reply = waitForReply(client, step.expected, StepTimeoutMs);
        if (reply != step.expected)
            qWarning("%s: %s", step.what, context().constData());
        QCOMPARE(reply, step.expected);
    }

    // A bridge that dies is started again by the extension, which reports the tab anew.
    const qint64 bridge = browser.bridgePid();
    QVERIFY(bridge > 0);
    QSignalSpy killed(&client, &DdeClientConv::disconnected);
    QCOMPARE(::kill(pid_t(bridge), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(killed.count() >= 1 || !client.isOpen(), StepTimeoutMs);
    QVERIFY2(openWithin(client, browser.service(), StepTimeoutMs), context().constData());
    QCOMPARE(waitForReply(client, steps.last().expected, StepTimeoutMs), steps.last().expected);
    QVERIFY(browser.bridgePid() != bridge);

    // Closing the browser ends its bridge: the conversation is disconnected and the socket gone.
    const QString socket = DdeServer::socketPath(browser.service());
    QVERIFY(QFileInfo::exists(socket));
    QSignalSpy gone(&client, &DdeClientConv::disconnected);
    browser.stop();
    QVERIFY(!browser.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(gone.count() >= 1 || !client.isOpen(), StepTimeoutMs);
    QCOMPARE(client.request(Item), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(socket), StepTimeoutMs);
    QVERIFY(!client.open(browser.service(), Topic));
}

QTEST_GUILESS_MAIN(TestBridgeE2E)
#include "tst_bridge_e2e.moc"
