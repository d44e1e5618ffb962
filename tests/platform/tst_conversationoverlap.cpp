#include "ServerThread.h"

#include "platform/ConversationClient.h"
#include "platform/ConversationServer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

const QString Topic = QStringLiteral("WWW_GetWindowInfo");
constexpr int ShortTimeoutMs = 200;
constexpr int GateHoldMs = 10000;

// One server per thread, so that a server held on its gate does not hold the other one.
// Item "held" is answered only once the gate is released; any other item is echoed.
struct GatedServer
{
    QSemaphore gate;
    std::atomic<int> requests{0};
    ConversationServer *server = nullptr;
    ServerThread thread; // last: its end destroys the server before the state it answers from

    bool start(const QString &service)
    {
        server = thread.make<ConversationServer>(service, QStringList{Topic});
        bool listening = false;
        thread.run([&] {
            server->setRequestHandler([this](const QString &, const QString &item) -> std::optional<QByteArray> {
                ++requests;
                if (item == QLatin1String("held"))
                    gate.tryAcquire(1, GateHoldMs);
                return item.toUtf8();
            });
            listening = server->listen();
        });
        return listening;
    }
};

using Reply = std::optional<QByteArray>;

} // namespace

// Requests started on several conversations and waited for together: each settles on its
// own answer or its own time-out, the others go on.
class TestConversationOverlap : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("dde"))));
    }

    void heldServerDoesNotHoldTheOther()
    {
        GatedServer slow;
        GatedServer fast;
        QVERIFY(slow.start(QStringLiteral("Slow")));
        QVERIFY(fast.start(QStringLiteral("Fast")));
        ConversationClient toSlow;
        ConversationClient toFast;
        QVERIFY(toSlow.open(QStringLiteral("Slow"), Topic));
        QVERIFY(toFast.open(QStringLiteral("Fast"), Topic));
        ConversationClient *const both[] = {&toSlow, &toFast};

        toSlow.startRequest(QStringLiteral("held"));
        toFast.startRequest(QStringLiteral("a"));
        QVERIFY(toSlow.isPending() && toFast.isPending());
        QCOMPARE(toFast.takeReply(), Reply()); // nothing before it settled
        ConversationClient::waitForAny(both);
        QVERIFY(!toFast.isPending());
        QVERIFY(toSlow.isPending());
        QCOMPARE(toFast.takeReply(), Reply("a"));
        QCOMPARE(toFast.takeReply(), Reply()); // taken once

        // The fast side goes on with its next request while the slow one still waits.
        toFast.startRequest(QStringLiteral("b"));
        ConversationClient::waitForAny(both);
        QCOMPARE(toFast.takeReply(), Reply("b"));
        QVERIFY(toSlow.isPending());

        slow.gate.release();
        ConversationClient::waitForAny(both);
        QVERIFY(!toSlow.isPending());
        QCOMPARE(toSlow.takeReply(), Reply("held"));
        // Nothing pending: returns at once.
        ConversationClient::waitForAny(both);
        QCOMPARE(slow.requests.load(), 1);
        QCOMPARE(fast.requests.load(), 2);
    }

    // A wait cut short leaves the request open; its answer settles it from the event loop.
    void slowAnswerSettlesFromTheEventLoop()
    {
        GatedServer slow;
        QVERIFY(slow.start(QStringLiteral("Slow")));
        ConversationClient conv;
        QVERIFY(conv.open(QStringLiteral("Slow"), Topic));
        ConversationClient *const one[] = {&conv};
        int settled = 0;
        connect(&conv, &ConversationClient::requestSettled, this, [&] { ++settled; });

        conv.startRequest(QStringLiteral("held"));
        QElapsedTimer clock;
        clock.start();
        ConversationClient::waitForAny(one, QDeadlineTimer(ShortTimeoutMs));
        QVERIFY(clock.elapsed() < GateHoldMs);
        QVERIFY(conv.isPending());
        conv.pollNow(); // nothing has come: still open
        QVERIFY(conv.isPending());
        QCOMPARE(settled, 0);

        slow.gate.release();
        QTRY_COMPARE(settled, 1);
        QVERIFY(!conv.isPending());
        QCOMPARE(conv.takeReply(), Reply("held"));
        // A request that settles inside a call does not signal.
        QCOMPARE(conv.request(QStringLiteral("a")), Reply("a"));
        QCOMPARE(settled, 1);
    }

    // An answer that comes after its time-out is dropped, though nobody looked at the request
    // between; the next request gets its own answer.
    void answerAfterTimeOutIsDropped()
    {
        GatedServer slow;
        QVERIFY(slow.start(QStringLiteral("Slow")));
        ConversationClient conv;
        QVERIFY(conv.open(QStringLiteral("Slow"), Topic));
        conv.setRequestTimeout(ShortTimeoutMs);
        int settled = 0;
        connect(&conv, &ConversationClient::requestSettled, this, [&] { ++settled; });

        conv.startRequest(QStringLiteral("held"));
        QTest::qWait(2 * ShortTimeoutMs);
        slow.gate.release();
        QTRY_COMPARE(settled, 1);
        QCOMPARE(conv.takeReply(), Reply());
        QVERIFY(conv.isOpen());
        QCOMPARE(conv.request(QStringLiteral("b")), Reply("b"));
    }

    void eachRequestKeepsItsOwnTimeOut()
    {
        GatedServer slow;
        GatedServer fast;
        QVERIFY(slow.start(QStringLiteral("Slow")));
        QVERIFY(fast.start(QStringLiteral("Fast")));
        ConversationClient toSlow;
        ConversationClient toFast;
        QVERIFY(toSlow.open(QStringLiteral("Slow"), Topic));
        QVERIFY(toFast.open(QStringLiteral("Fast"), Topic));
        toSlow.setRequestTimeout(ShortTimeoutMs);
        ConversationClient *const both[] = {&toSlow, &toFast};

        toSlow.startRequest(QStringLiteral("held"));
        toFast.startRequest(QStringLiteral("a"));
        while (toSlow.isPending() || toFast.isPending())
            ConversationClient::waitForAny(both);
        QCOMPARE(toSlow.takeReply(), Reply());
        QCOMPARE(toFast.takeReply(), Reply("a"));
        QVERIFY(toSlow.isOpen()); // a time-out leaves the conversation open

        // The late answer is skipped: the next request gets its own.
        slow.gate.release();
        toSlow.setRequestTimeout(ConversationClient::DefaultRequestTimeoutMs);
        QCOMPARE(toSlow.request(QStringLiteral("next")), Reply("next"));
    }

    void settledAtOnceWithoutAConversation()
    {
        ConversationClient closed;
        closed.startRequest(QStringLiteral("-1"));
        QVERIFY(!closed.isPending());
        QCOMPARE(closed.takeReply(), Reply());
        ConversationClient *const one[] = {&closed};
        ConversationClient::waitForAny(one); // returns: nothing pending
    }

    void serverGoneWhileWaited()
    {
        auto slow = std::make_unique<GatedServer>();
        GatedServer fast;
        QVERIFY(slow->start(QStringLiteral("Slow")));
        QVERIFY(fast.start(QStringLiteral("Fast")));
        ConversationClient toSlow;
        ConversationClient toFast;
        QVERIFY(toSlow.open(QStringLiteral("Slow"), Topic));
        QVERIFY(toFast.open(QStringLiteral("Fast"), Topic));
        ConversationClient *const both[] = {&toSlow, &toFast};

        toSlow.startRequest(QStringLiteral("a"));
        toFast.startRequest(QStringLiteral("b"));
        while (toSlow.isPending() || toFast.isPending())
            ConversationClient::waitForAny(both);
        QCOMPARE(toSlow.takeReply(), Reply("a"));
        QCOMPARE(toFast.takeReply(), Reply("b"));

        slow->thread.run([&] { slow->server->close(); });
        toSlow.startRequest(QStringLiteral("c"));
        toFast.startRequest(QStringLiteral("d"));
        while (toSlow.isPending() || toFast.isPending())
            ConversationClient::waitForAny(both);
        QCOMPARE(toSlow.takeReply(), Reply());
        QVERIFY(!toSlow.isOpen());
        QCOMPARE(toFast.takeReply(), Reply("d"));
    }
};

QTEST_GUILESS_MAIN(TestConversationOverlap)
#include "tst_conversationoverlap.moc"
