// Real headless browsers with the real extension and bridge: what the watcher's conversation
// sees while the browser moves from page to page, and when the browser closes.
#include "bridgecopy_helper.h"
#include "devtoolspipe_helper.h"
#include "headlessbrowser_helper.h"
#include "pageserver_helper.h"

#include "platform/ConversationFolder.h"
#include "platform/ConversationClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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

bool openWithin(ConversationClient &client, const QString &service, int ms)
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
QByteArray waitForReply(ConversationClient &client, const QByteArray &expected, int ms)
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
    void noteButtonStartsPurlnote();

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
    ConversationClient client;
    client.setRequestTimeout(RequestTimeoutMs);
    QVERIFY2(openWithin(client, browser.service(), StartTimeoutMs), context().constData());
    QVERIFY(!QFileInfo::exists(ConversationFolder::socketPath(otherService)));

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
    QSignalSpy killed(&client, &ConversationClient::disconnected);
    QCOMPARE(::kill(pid_t(bridge), SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(killed.count() >= 1 || !client.isOpen(), StepTimeoutMs);
    QVERIFY2(openWithin(client, browser.service(), StepTimeoutMs), context().constData());
    QCOMPARE(waitForReply(client, steps.last().expected, StepTimeoutMs), steps.last().expected);
    QVERIFY(browser.bridgePid() != bridge);

    // Closing the browser ends its bridge: the conversation is disconnected and the socket gone.
    const QString socket = ConversationFolder::socketPath(browser.service());
    QVERIFY(QFileInfo::exists(socket));
    QSignalSpy gone(&client, &ConversationClient::disconnected);
    browser.stop();
    QVERIFY(!browser.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(gone.count() >= 1 || !client.isOpen(), StepTimeoutMs);
    QCOMPARE(client.request(Item), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(socket), StepTimeoutMs);
    QVERIFY(!client.open(browser.service(), Topic));
}

// The button's click handler, run in the extension's own service worker in real Chromium, with
// a copy of the bridge that has a stand-in purlnote beside it: the add message built from the
// tab, the arguments purlnote gets, the badge and title when it is missing, and the button
// disabled on the browser's own pages.
void TestBridgeE2E::noteButtonStartsPurlnote()
{
    BridgeCopy copy(QStringLiteral(PURLNOTE_BRIDGE_EXE), true);
    QVERIFY(copy.isValid());
    HeadlessBrowser browser(HeadlessBrowser::Kind::Chromium, copy.bridge(), QStringLiteral(PURLNOTE_SOURCE_DIR));
    if (browser.executable().isEmpty())
        QSKIP("Chromium is not installed (scripts/deps.sh test installs it)");
    QVERIFY2(browser.prepare(m_ddeDir->path()), qPrintable(browser.error()));
    DevToolsPipe devTools;
    QVERIFY(devTools.isValid());
    browser.useDevToolsPipe(devTools.browserReads(), devTools.browserWrites());

    PageServer pages;
    QVERIFY(pages.listen());
    const QString page = QStringLiteral("/page.html");
    const QString title = QString::fromUtf8("Caf\xc3\xa9 \"menu\" & $(prices)");
    pages.addPage(page, title);
    QVERIFY2(browser.start(pages.url(page)), qPrintable(browser.error()));
    devTools.closeBrowserEnds();
    const auto context = [&browser] { return (QStringLiteral("browser log:\n") + browser.logTail()).toUtf8(); };

    // The bridge is up and has the tab once the page is served on the conversation.
    ConversationClient client;
    client.setRequestTimeout(RequestTimeoutMs);
    QVERIFY2(openWithin(client, browser.service(), StartTimeoutMs), context().constData());
    QCOMPARE(waitForReply(client, windowInfo(pages.url(page), title), StepTimeoutMs), windowInfo(pages.url(page), title));

    const QString worker = devTools.attach(QStringLiteral("service_worker"),
                                           QStringLiteral("chrome-extension://%1/").arg(QLatin1String(BridgeIds::ChromiumExtensionId)));
    QVERIFY2(!worker.isEmpty(), context().constData());
    const auto evaluate = [&](const QString &expression) { return devTools.evaluate(worker, expression); };
    const QString activeTab = QStringLiteral("(await chrome.tabs.query({active: true, lastFocusedWindow: true}))[0]");
    const QString tabState = QStringLiteral("(async () => { const tab = %1; return [await chrome.action.isEnabled(tab.id), "
                                            "await chrome.action.getBadgeText({tabId: tab.id}), "
                                            "await chrome.action.getTitle({tabId: tab.id})]; })()")
                                 .arg(activeTab);
    const QString click = QStringLiteral("(async () => { const tab = %1; noteTab(tab); return addMessage(tab); })()").arg(activeTab);

    QCOMPARE(evaluate(tabState), QStringLiteral("[true,\"\",\"Note this page in Purlnote\"]"));
    const QJsonObject sent = QJsonDocument::fromJson(evaluate(click).toUtf8()).object();
    QCOMPARE(sent, (QJsonObject{{"command", "add"}, {"url", pages.url(page)}, {"title", title}}));
    QTRY_VERIFY_WITH_TIMEOUT(!copy.recorded().isEmpty(), StepTimeoutMs);
    QCOMPARE(copy.recorded(), (QStringList{copy.folder(), "--add", pages.url(page), "--title", title}));
    QCOMPARE(evaluate(tabState), QStringLiteral("[true,\"\",\"Note this page in Purlnote\"]"));

    // Without purlnote beside the bridge (and none installed) the button says why.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/purlnote")))
        QSKIP("Purlnote is installed in /usr/bin");
    QVERIFY(QFile::remove(copy.purlnote()));
    evaluate(click);
    const QString failed = QString::fromUtf8("[true,\"!\",\"Note this page in Purlnote \xe2\x80\x94 Purlnote is not installed "
                                             "beside the bridge\"]");
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(tabState), failed, StepTimeoutMs);

    // The browser's own pages are closed to extensions: the button is disabled there.
    evaluate(QStringLiteral("(async () => { const tab = %1; await chrome.tabs.update(tab.id, {url: 'chrome://version/'}); "
                            "return true; })()").arg(activeTab));
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(tabState).startsWith(QStringLiteral("[false,")), StepTimeoutMs);
}

QTEST_GUILESS_MAIN(TestBridgeE2E)
#include "tst_bridge_e2e.moc"
