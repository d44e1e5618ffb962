/*
 * Runs ConversationServer and ConversationClient against each other, and each of them against raw
 * peers, over local sockets in a temporary folder. A conversation opens with a CONNECT line
 * answered by "OK"; each REQUEST line then carries an id, an item and a format, and is answered by
 * "DATA", the id, a byte count and the bytes, or by "NO" and the id. In-process servers live on a
 * ServerThread, since client calls block the test. Tests about descriptor limits, stdin or
 * starting from PATH run the fixture server as a child process.
 */
#include "RawServer_helper.h"
#include "ServerThread.h"

#include "platform/ConversationFolder.h"
#include "platform/ConversationProtocol.h"
#include "platform/ConversationClient.h"
#include "platform/ConversationServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString Service = QStringLiteral("PurlTestSvc");
const QString Topic = QStringLiteral("WWW_GetWindowInfo");
const QByteArray Address = QByteArrayLiteral("\"http://a.example/\",\"A\"");
constexpr int ShortTimeoutMs = 100;
// Limits how long a held handler waits, so a test that ends early without releasing the gate does
// not block the server for good.
constexpr int LateAnswerHoldMs = 10000;
// More request lines than a socket holds unread.
constexpr int QueuedRequests = 20000;

// Answers per item: "-1" the address, "none" NO, "zero" data with a zero byte inside,
// "empty" no bytes, "full"/"over" the size limit and one byte more, "wait" only once
// `gate` is released; anything else is echoed as "<topic>|<item>".
ConversationServer::RequestHandler handlerFor(QSemaphore *gate = nullptr)
{
    // Only the pointer is captured, so the semaphore must outlive the server. The tests therefore
    // declare it before their ServerThread.
    return [gate](const QString &topic, const QString &item) -> std::optional<QByteArray> {
        if (item == QLatin1String("-1"))
            return Address;
        if (item == QLatin1String("none"))
            return std::nullopt;
        // The literal's size counts all five bytes; a plain C string would stop at the zero byte.
        if (item == QLatin1String("zero"))
            return QByteArrayLiteral("ab\0cd");
        // An empty array is still an answer, unlike std::nullopt, which means there is no data.
        if (item == QLatin1String("empty"))
            return QByteArray();
        if (item == QLatin1String("full"))
            return QByteArray(ConversationProtocol::MaxReplyBytes, 'x');
        if (item == QLatin1String("over"))
            return QByteArray(ConversationProtocol::MaxReplyBytes + 1, 'x');
        // Without a gate "wait" is an ordinary item and is echoed.
        if (item == QLatin1String("wait") && gate) {
            gate->tryAcquire(1, LateAnswerHoldMs);
            return QByteArrayLiteral("late");
        }
        return (topic + QLatin1Char('|') + item).toUtf8();
    };
}

// Returns null when listen() fails; otherwise the server stays owned by `thread`. The handler is
// set before listening so that no request can arrive without one. Capturing locals by reference
// works because run() waits for the task.
ConversationServer *startServer(ServerThread &thread, const QString &service, ConversationServer::RequestHandler handler)
{
    ConversationServer *server = thread.make<ConversationServer>(service, QStringList { Topic });
    bool listening = false;
    thread.run([&] {
        server->setRequestHandler(std::move(handler));
        listening = server->listen();
    });
    return listening ? server : nullptr;
}

ConversationServer *startServer(ServerThread &thread, const QString &service = Service, QSemaphore *gate = nullptr)
{
    return startServer(thread, service, handlerFor(gate));
}

// A socket file nobody listens on, as a killed server leaves it.
bool makeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
    // Binding creates the file and closing the descriptor does not remove it. As listen() is not
    // called, connecting to it is refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A process's user and system CPU time in clock ticks, from /proc/<pid>/stat.
long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // Fields after the command, which ends at the last ')': state is the 3rd, utime the 14th.
    const QByteArray text = stat.readAll();
    // Skipping the ')' and the blank after it puts field 3 at index 0, so utime is at index 11 and
    // stime at index 12. In "7 (a b) S 1", the rest starts at "S"; splitting the whole line would
    // be thrown off by the blank in the command.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLong() + fields.at(12).toLong() : -1;
}

// Returns a descriptor the caller must close, or -1. The connection succeeds once the kernel has
// queued it, even if the server has not accepted it yet. Close-on-exec keeps it out of child
// processes, which would otherwise hold the conversation open.
int connectRaw(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a raw client reads within `waitMs`: the bytes of one read, or nothing once the server
// has closed the conversation (an empty array when it said nothing in that time).
std::optional<QByteArray> readRaw(int fd, int waitMs)
{
    pollfd entry { fd, POLLIN, 0 };
    // A hang-up wakes poll() without being asked for, so a closed conversation goes on to read().
    // Only a timeout or a failed poll ends here.
    if (::poll(&entry, 1, waitMs) <= 0)
        return QByteArray();
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Zero is the end of the stream and a negative result an error such as a reset; both count as
    // closed.
    if (got <= 0)
        return std::nullopt;
    return QByteArray(buffer, got);
}

// Takes the next whole line and compares it, so an unexpected line is used up as well. The five
// seconds apply to each wait for output, not to the whole call.
bool waitForLine(QProcess &process, const QByteArray &line)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(5000))
            return false;
    }
    return process.readLine().trimmed() == line;
}

// Starts the fixture server for `service` with at most `descriptors` file descriptors.
void startLimitedServer(QProcess &browser, const QString &service, rlim_t descriptors)
{
    // Runs in the child between fork and exec, so the test process keeps its own limit.
    browser.setChildProcessModifier([descriptors] {
        // The hard limit is lowered too, which keeps an unprivileged child from raising the soft
        // one again.
        const rlimit few { descriptors, descriptors };
        ::setrlimit(RLIMIT_NOFILE, &few);
    });
    // The last argument is the answer the fixture gives for item "-1".
    browser.start(QStringLiteral(PURLNOTE_FIXTURE_DIR "/dde_test_server"), { service, Topic, QString::fromUtf8(Address) });
}

} // namespace

// Slots with a `_data` partner run once for each of its rows. Tests share only the socket folder
// and the environment, so one that changes the environment has to restore it, and each has to
// leave its service's socket path usable for the next.
class TestConversation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void openMatchesServiceAndTopic_data();
    void openMatchesServiceAndTopic();
    void requestAnswers_data();
    void requestAnswers();
    void brokenAnswers_data();
    void brokenAnswers();
    void serverHandlesRawClients_data();
    void serverHandlesRawClients();
    void largestAnswerWaitsForASlowReader_data();
    void largestAnswerWaitsForASlowReader();
    void lateAnswerIsSkipped();
    void requestsBehindAFullSocketStayWhole();
    void serverCloseEndsConversation();
    void closeWaitsForBusyConversations_data();
    void closeWaitsForBusyConversations();
    void signalsComeOnTheServersThread();
    void conversationsRunSideBySide();
    void listenReplacesOnlyStaleSockets();
    void folderOpenToOthersIsRefused();
    void defaultFolderIsPrivate();
    void noServerNoProgram();
    void fallbackStartsProgramFromPath();
    void fixtureFollowsStdin();
    void serverOutOfDescriptorsRests();
    void slowPeersMakeWay();
    void fullServerRefusesNewcomers();

private:
    // Lives as long as the test object, so the folder is there for every test and is removed at
    // the end.
    QTemporaryDir m_root;
};

void TestConversation::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Set before the first test, as both ends derive their socket path from it. Child processes
    // inherit it and so meet the test in the same folder.
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("dde"))));
}

void TestConversation::openMatchesServiceAndTopic_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("opens");

    QTest::newRow("as served") << Service << Topic << true;
    // Service and topic are matched without regard to case.
    QTest::newRow("other case") << Service.toUpper() << Topic.toLower() << true;
    QTest::newRow("topic not served") << Service << QStringLiteral("WWW_Activate") << false;
    // Sent as it stands, this topic would become two protocol lines, the second one a request.
    QTest::newRow("topic with line break") << Service << Topic + QStringLiteral("\nREQUEST 1 -1 CF_TEXT") << false;
    // Appended to the folder "dde", this leads back into the same folder, yet a service name must
    // not work as a path.
    QTest::newRow("service as path") << QStringLiteral("../dde/") + Service << Topic << false;
}

void TestConversation::openMatchesServiceAndTopic()
{
    QFETCH(QString, service);
    QFETCH(QString, topic);
    QFETCH(bool, opens);

    ServerThread thread;
    ConversationServer *server = startServer(thread);
    QVERIFY(server);

    ConversationClient client;
    QCOMPARE(client.open(service, topic), opens);
    QCOMPARE(client.isOpen(), opens);
    QCOMPARE(server->conversationCount(), opens ? 1 : 0);
    // A client that did not open has to return no answer here instead of waiting for one.
    QCOMPARE(client.request(QStringLiteral("-1")).has_value(), opens);
}

void TestConversation::requestAnswers_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("hasReply");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("staysOpen");

    QTest::newRow("address") << QStringLiteral("-1") << true << Address << true;
    QTest::newRow("no data") << QStringLiteral("none") << false << QByteArray() << true;
    // Text ends at its first zero byte: the handler returns "ab\0cd" and the client gets "ab".
    QTest::newRow("zero byte ends text") << QStringLiteral("zero") << true << QByteArrayLiteral("ab") << true;
    // The reply is present but empty, which the caller can tell from the "no data" row.
    QTest::newRow("empty data") << QStringLiteral("empty") << true << QByteArray() << true;
    // The two blanks in a row must survive, so the item cannot simply be split at blanks and
    // joined again. The topic comes back in the server's spelling although the test opens it in
    // lower case.
    QTest::newRow("item with blanks, served topic")
        << QStringLiteral("a b  c") << true << QByteArrayLiteral("WWW_GetWindowInfo|a b  c") << true;
    QTest::newRow("exactly the limit") << QStringLiteral("full") << true
                                       << QByteArray(ConversationProtocol::MaxReplyBytes, 'x') << true;
    // One byte past the limit ends the conversation, whereas a handler without data only causes a
    // "NO".
    QTest::newRow("over the limit closes") << QStringLiteral("over") << false << QByteArray() << false;
    // The client gives no answer for such an item, and nothing of it may reach the server as a
    // second request, so the conversation goes on.
    QTest::newRow("item with line break") << QStringLiteral("-1\nREQUEST 9 -1") << false << QByteArray() << true;
}

void TestConversation::requestAnswers()
{
    QFETCH(QString, item);
    QFETCH(bool, hasReply);
    QFETCH(QByteArray, reply);
    QFETCH(bool, staysOpen);

    ServerThread thread;
    QVERIFY(startServer(thread));
    ConversationClient client;
    // Lower case here lets the echo row show that the handler is given the topic as served, not as
    // the client wrote it.
    QVERIFY(client.open(Service, Topic.toLower()));
    QSignalSpy closed(&client, &ConversationClient::disconnected);

    const auto answer = client.request(item);
    QCOMPARE(answer.has_value(), hasReply);
    if (hasReply)
        QCOMPARE(*answer, reply);

    // The stream must still line up: the next request gets its own answer, or none once closed.
    const auto next = client.request(QStringLiteral("-1"));
    QCOMPARE(next.has_value(), staysOpen);
    if (staysOpen)
        QCOMPARE(*next, Address);
    QCOMPARE(client.isOpen(), staysOpen);
    // Two requests have met the closed conversation by now, but the signal may come only once.
    QCOMPARE(closed.count(), staysOpen ? 0 : 1);
}

void TestConversation::brokenAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closeAfterAnswer");
    QTest::addColumn<bool>("hasReply");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("staysOpen");

    // Id 0 is older than the client's request. Its three bytes "old" must be consumed with the
    // header, or they would be read as the start of the next one.
    QTest::newRow("older data skipped") << QByteArrayLiteral("DATA 0 3\noldDATA {id} 3\nnew") << false << true
                                        << QByteArrayLiteral("new") << true;
    QTest::newRow("older NO skipped") << QByteArrayLiteral("NO 0\nDATA {id} 2\nok") << false << true
                                      << QByteArrayLiteral("ok") << true;
    // An id one above the latest request cannot be a late answer, so the client ends the
    // conversation instead of skipping it.
    QTest::newRow("answer from the future") << QByteArrayLiteral("DATA {next} 1\nx") << false << false << QByteArray() << false;
    QTest::newRow("unknown word") << QByteArrayLiteral("MAYBE {id}\n") << false << false << QByteArray() << false;
    // A lenient number parser would take "+1" as 1; the client must accept plain digits only.
    QTest::newRow("signed size") << QByteArrayLiteral("DATA {id} +1\nx") << false << false << QByteArray() << false;
    QTest::newRow("missing size") << QByteArrayLiteral("DATA {id}\n") << false << false << QByteArray() << false;
    // One byte more than 1 MiB. No body follows, so the header alone must make the client give up.
    QTest::newRow("oversized header") << QByteArrayLiteral("DATA {id} 1048577\n") << false << false << QByteArray() << false;
    // There is no line break in these 200 bytes. The client has to close because of the length,
    // since a mere timeout would leave the conversation open.
    QTest::newRow("endless header") << QByteArray(200, 'D') << false << false << QByteArray() << false;
    // The header promises ten bytes but three arrive before the end, and the partial data must not
    // be returned.
    QTest::newRow("cut short, then closed") << QByteArrayLiteral("DATA {id} 10\nabc") << true << false << QByteArray() << false;
    // The answer is complete, so it counts even though the server hangs up right behind it; only
    // the next request fails.
    QTest::newRow("answered, then closed") << QByteArrayLiteral("DATA {id} 2\nhi") << true << true
                                           << QByteArrayLiteral("hi") << false;
}

void TestConversation::brokenAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, closeAfterAnswer);
    QFETCH(bool, hasReply);
    QFETCH(QByteArray, reply);
    QFETCH(bool, staysOpen);

    ServerThread thread;
    // Made on the server thread, so its socket signals are handled there while the client blocks
    // this one.
    RawServer *server = thread.make<RawServer>(ConversationFolder::socketPath(Service), answer, closeAfterAnswer);
    QVERIFY(server->isListening());
    ConversationClient client;
    QVERIFY(client.open(Service, Topic));
    QSignalSpy closed(&client, &ConversationClient::disconnected);

    const auto first = client.request(QStringLiteral("-1"));
    QCOMPARE(first.has_value(), hasReply);
    if (hasReply)
        QCOMPARE(*first, reply);

    const auto next = client.request(QStringLiteral("-1"));
    // The server repeats its script with the new id, so a client still in step gets a second
    // answer: "DATA {id} 2" goes out with the next id filled in.
    QCOMPARE(next.has_value(), staysOpen && hasReply);
    QCOMPARE(client.isOpen(), staysOpen);
    QCOMPARE(closed.count(), staysOpen ? 0 : 1);
}

void TestConversation::serverHandlesRawClients_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");

    const QByteArray open = "CONNECT " + Topic.toUtf8() + '\n';
    // The byte count makes a closing line break needless: for this address the answer is "DATA 1
    // 23", a line break and the 23 bytes.
    const QByteArray data = "DATA 1 " + QByteArray::number(Address.size()) + '\n' + Address;
    // Both requests come in one write, so the server must go on after the first line it finds. The
    // answers keep the order of the requests.
    QTest::newRow("two requests at once") << open + "REQUEST 1 -1 CF_TEXT\nREQUEST 2 none CF_TEXT\n"
                                          << "OK\n" + data + "NO 2\n" << false;
    // Only CF_TEXT is served; another format is answered with "NO" and its id, and the
    // conversation stays open.
    QTest::newRow("other format") << open + "REQUEST 7 -1 CF_HTML\n" << QByteArrayLiteral("OK\nNO 7\n") << false;
    // This refusal carries no id, as it answers the CONNECT line. The request behind it gets no
    // answer.
    QTest::newRow("topic not served") << QByteArrayLiteral("CONNECT WWW_Activate\nREQUEST 1 -1 CF_TEXT\n")
                                      << QByteArrayLiteral("NO\n") << true;
    // Closed without a word, because no topic has been agreed yet.
    QTest::newRow("request before connect") << QByteArrayLiteral("REQUEST 1 -1 CF_TEXT\n") << QByteArray() << true;
    QTest::newRow("id not a number") << open + "REQUEST x -1 CF_TEXT\n" << QByteArrayLiteral("OK\n") << true;
    QTest::newRow("no item") << open + "REQUEST 1 CF_TEXT\n" << QByteArrayLiteral("OK\n") << true;
    QTest::newRow("second connect") << open + open << QByteArrayLiteral("OK\n") << true;
    // The line passes the limit without ever ending, so the server must close on the length and
    // not wait for the line break.
    QTest::newRow("endless line") << "CONNECT " + QByteArray(ConversationProtocol::MaxRequestLineBytes + 1, 'a')
                                  << QByteArray() << true;
}

void TestConversation::serverHandlesRawClients()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);

    ServerThread thread;
    QVERIFY(startServer(thread));
    QLocalSocket peer;
    peer.connectToServer(ConversationFolder::socketPath(Service));
    QVERIFY(peer.waitForConnected(5000));
    peer.write(sent);
    QByteArray got;
    // Stops once enough bytes are in or nothing has come for five seconds. The extra read after
    // the loop picks up surplus bytes, so an answer that is too long fails the comparison as well.
    while (got.size() < answer.size() && peer.waitForReadyRead(5000))
        got += peer.readAll();
    got += peer.readAll();
    if (closes) {
        // waitForDisconnected() returns false when the socket is already unconnected, so the state
        // is checked first.
        QVERIFY(peer.state() == QLocalSocket::UnconnectedState || peer.waitForDisconnected(5000));
        // Bytes that arrived together with the close can still be read.
        got += peer.readAll();
    }
    QCOMPARE(got, answer);
    QCOMPARE(peer.state() == QLocalSocket::ConnectedState, !closes);
}

void TestConversation::largestAnswerWaitsForASlowReader_data()
{
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("closes");
    QTest::newRow("stays open") << QByteArray() << false;
    // The server has to end the conversation for this line, but only after the large answer before
    // it has gone out.
    QTest::newRow("bad line after it") << QByteArrayLiteral("GARBAGE\n") << true;
}

// More than a socket holds at once, but within what a conversation may have waiting: all of
// it reaches a client that reads only later, even when the server ends the conversation.
void TestConversation::largestAnswerWaitsForASlowReader()
{
    QFETCH(QByteArray, after);
    QFETCH(bool, closes);

    ServerThread thread;
    ConversationServer *server = startServer(thread);
    QVERIFY(server);
    QLocalSocket peer;
    peer.connectToServer(ConversationFolder::socketPath(Service));
    QVERIFY(peer.waitForConnected(5000));
    peer.write("CONNECT " + Topic.toUtf8() + "\nREQUEST 1 full CF_TEXT\n" + after);
    QVERIFY(peer.waitForBytesWritten(5000));
    QTest::qWait(200);

    const QByteArray expected = "OK\nDATA 1 " + QByteArray::number(ConversationProtocol::MaxReplyBytes) + '\n'
        + QByteArray(ConversationProtocol::MaxReplyBytes, 'x');
    QByteArray got;
    // qWait() ran the event loop, so bytes may already be in the peer's buffer. waitForReadyRead()
    // reports only new ones and would time out if everything had come.
    while (got.size() < expected.size() && (peer.bytesAvailable() > 0 || peer.waitForReadyRead(5000)))
        got += peer.readAll();
    // Comparing the sizes first shows in a failure how many bytes are missing; the content check
    // then needs no output.
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    if (closes)
        QVERIFY(peer.state() == QLocalSocket::UnconnectedState || peer.waitForDisconnected(5000));
    else
        QCOMPARE(server->conversationCount(), 1);
    QCOMPARE(peer.state() == QLocalSocket::ConnectedState, !closes);
}

void TestConversation::lateAnswerIsSkipped()
{
    // Declared before the thread so that it is destroyed after the server whose handler waits on
    // it.
    QSemaphore gate;
    ServerThread thread;
    QVERIFY(startServer(thread, Service, &gate));
    ConversationClient client;
    client.setRequestTimeout(ShortTimeoutMs);
    QVERIFY(client.open(Service, Topic));

    // The handler holds on for longer than the 100 ms timeout. The client gives up on the request
    // but must keep the conversation.
    QVERIFY(!client.request(QStringLiteral("wait")).has_value());
    QVERIFY(client.isOpen());
    // The server now sends "late" for the old request, then the answer to this one.
    gate.release();
    client.setRequestTimeout(ConversationClient::DefaultRequestTimeoutMs);
    QCOMPARE(client.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
    // A second answer shows that skipping the late one left the stream at the start of a header.
    QCOMPARE(client.request(QStringLiteral("echo")), std::optional<QByteArray>("WWW_GetWindowInfo|echo"));
}

void TestConversation::requestsBehindAFullSocketStayWhole()
{
    QSemaphore gate;
    std::atomic<int> served { 0 };
    ServerThread thread;
    const auto answer = handlerFor(&gate);
    // Runs away from the test's thread, hence the atomic counter.
    ConversationServer *server = startServer(thread, Service, [&served, answer](const QString &topic, const QString &item) {
        ++served;
        return answer(topic, item);
    });
    QVERIFY(server);
    ConversationClient client;
    QVERIFY(client.open(Service, Topic));
    // With no time to wait, request() sends its line and returns without an answer.
    client.setRequestTimeout(0);

    // The server sits in its handler and reads nothing more: the socket fills, and the lines
    // that do not fit wait in the client.
    QVERIFY(!client.request(QStringLiteral("wait")).has_value());
    // A line such as "REQUEST 2 -1 CF_TEXT" has at least 21 bytes with its line break, so these
    // come to more than 400 kB.
    for (int i = 0; i < QueuedRequests; ++i)
        QVERIFY(!client.request(QStringLiteral("-1")).has_value());
    QVERIFY(client.isOpen());

    // Every line reaches the server whole and in order before the next one.
    gate.release();
    client.setRequestTimeout(ConversationClient::DefaultRequestTimeoutMs);
    // All the answers to the timed-out requests come first and have to be skipped by their ids
    // before this one is found.
    QCOMPARE(client.request(QStringLiteral("echo")), std::optional<QByteArray>("WWW_GetWindowInfo|echo"));
    // One "wait", 20000 queued requests and this last one make 20002. A lost line would lower the
    // count, and a torn one would end the conversation.
    QCOMPARE(served.load(), 1 + QueuedRequests + 1);
    QVERIFY(client.isOpen());
}

void TestConversation::serverCloseEndsConversation()
{
    ServerThread thread;
    ConversationServer *server = startServer(thread);
    QVERIFY(server);
    ConversationClient client;
    QVERIFY(client.open(Service, Topic));
    // A full round trip first, so the conversation is in use on both sides when it is closed.
    QVERIFY(client.request(QStringLiteral("-1")).has_value());
    QSignalSpy serverClosed(server, &ConversationServer::conversationClosed);

    QSignalSpy closed(&client, &ConversationClient::disconnected);
    // The server belongs to that thread, so it is closed there. run() waits, which is why the
    // signal, the count and the socket file can be checked straight away.
    thread.run([server] { server->close(); });
    QCOMPARE(serverClosed.count(), 1);
    QCOMPARE(server->conversationCount(), 0);
    QVERIFY(!QFileInfo::exists(ConversationFolder::socketPath(Service)));

    // Noticed from the event loop, without a request.
    QVERIFY(closed.wait(5000));
    // Further requests on the ended conversation fail, and they must not send the signal a second
    // time.
    QVERIFY(!client.request(QStringLiteral("-1")).has_value());
    QCOMPARE(closed.count(), 1);
    QVERIFY(!client.isOpen());
    QVERIFY(!client.request(QStringLiteral("-1")).has_value());
    QCOMPARE(closed.count(), 1);
}

void TestConversation::closeWaitsForBusyConversations_data()
{
    QTest::addColumn<bool>("midRequest");
    QTest::newRow("handler answering") << true;
    QTest::newRow("client asking without pause") << false;
}

// close() on the server's thread while its I/O thread is busy: it returns only once that
// thread is done with the handler and the sockets, and every conversation has ended.
void TestConversation::closeWaitsForBusyConversations()
{
    QFETCH(bool, midRequest);

    QSemaphore gate;
    std::atomic<bool> inHandler { false };
    std::atomic<int> served { 0 };
    ServerThread thread;
    const auto answer = handlerFor(&gate);
    // The flag is up for exactly as long as the handler works, so reading it after close() tells
    // whether a handler was still running.
    ConversationServer *server = startServer(thread, Service, [&inHandler, &served, answer](const QString &topic, const QString &item) {
        inHandler = true;
        auto reply = answer(topic, item);
        ++served;
        inHandler = false;
        return reply;
    });
    QVERIFY(server);
    QSignalSpy serverClosed(server, &ConversationServer::conversationClosed);

    std::atomic<bool> clientEnded { false };
    // The client needs a thread of its own, because its requests block while this thread calls
    // close().
    std::thread client([&] {
        ConversationClient conversation;
        if (conversation.open(Service, Topic)) {
            if (midRequest)
                conversation.request(QStringLiteral("wait"));
            // Ends only when the server closes the conversation, so the join below depends on
            // close() doing that.
            while (conversation.isOpen())
                conversation.request(QStringLiteral("-1"));
        }
        clientEnded = true;
    });
    // A failed check returns from the test early, and destroying a std::thread that has not been
    // joined terminates the program.
    const auto joinClient = qScopeGuard([&] { client.join(); });
    if (midRequest) {
        // Without this wait close() could come before the request has reached the handler, and the
        // busy case would not be tested.
        QTRY_VERIFY(inHandler.load());
    } else {
        // After a hundred answers the client is surely in its loop, so close() meets a steady
        // stream of requests.
        QTRY_VERIFY(served.load() > 100);
    }
    // Another thread has to open the gate, since close() blocks this one. The delay gives close()
    // time to begin while the handler is still held.
    std::thread releaser([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.release();
    });
    thread.run([server] { server->close(); });
    // Taken as soon as close() has returned, before join() gives a handler still running the time
    // to finish.
    const bool handlerDone = !inHandler;
    releaser.join();

    QVERIFY(handlerDone);
    QCOMPARE(serverClosed.count(), 1);
    QCOMPARE(server->conversationCount(), 0);
    QVERIFY(!QFileInfo::exists(ConversationFolder::socketPath(Service)));
    QTRY_VERIFY(clientEnded.load());
}

void TestConversation::signalsComeOnTheServersThread()
{
    ServerThread thread;
    ConversationServer *server = startServer(thread);
    QVERIFY(server);
    QThread *serverThread = nullptr;
    thread.run([&serverThread] { serverThread = QThread::currentThread(); });
    std::atomic<QThread *> openedOn { nullptr };
    std::atomic<QThread *> closedOn { nullptr };
    std::atomic<bool> closedBeforeOpened { false };
    // A direct connection runs the lambda on whichever thread emits the signal, so the thread
    // noted is the emitter's; a queued one would hide the difference.
    connect(server, &ConversationServer::conversationOpened, server, [&] { openedOn = QThread::currentThread(); },
            Qt::DirectConnection);
    connect(server, &ConversationServer::conversationClosed, server, [&] {
        // Stored before `closedOn`, so once the test sees `closedOn` set this value is final too.
        closedBeforeOpened = openedOn == nullptr;
        closedOn = QThread::currentThread();
    }, Qt::DirectConnection);

    {
        // Leaving the scope destroys the client, which ends the conversation and brings the second
        // signal.
        ConversationClient client;
        QVERIFY(client.open(Service, Topic));
    }
    QTRY_VERIFY(closedOn.load() != nullptr);
    QCOMPARE(openedOn.load(), serverThread);
    QCOMPARE(closedOn.load(), serverThread);
    QVERIFY(!closedBeforeOpened);
}

void TestConversation::conversationsRunSideBySide()
{
    ServerThread thread;
    ConversationServer *server = startServer(thread);
    QVERIFY(server);
    ConversationClient first;
    ConversationClient second;
    QVERIFY(first.open(Service, Topic));
    QVERIFY(second.open(Service, Topic));
    QCOMPARE(server->conversationCount(), 2);
    // The client that opened last asks first, so answers handed out in order of opening would
    // reach the wrong one.
    QCOMPARE(second.request(QStringLiteral("b")), std::optional<QByteArray>("WWW_GetWindowInfo|b"));
    QCOMPARE(first.request(QStringLiteral("a")), std::optional<QByteArray>("WWW_GetWindowInfo|a"));

    first.close();
    // The server learns of the close on its own thread some time later, so the count is polled.
    QTRY_COMPARE(server->conversationCount(), 1);
    QVERIFY(second.request(QStringLiteral("-1")).has_value());
    // Closing its own side leaves the first client without answers, while the second one goes on
    // as before.
    QVERIFY(!first.request(QStringLiteral("-1")).has_value());
}

void TestConversation::listenReplacesOnlyStaleSockets()
{
    // The file blocks the path, so the server can only listen if it finds that nobody answers
    // there and replaces it.
    QVERIFY(makeStaleSocket(ConversationFolder::socketPath(Service)));
    ServerThread thread;
    ConversationServer *live = startServer(thread);
    QVERIFY(live);

    // A second server for the same service, spelled otherwise, must leave the live one alone.
    ConversationServer *rival = thread.make<ConversationServer>(Service.toUpper(), QStringList { Topic });
    bool rivalListens = true;
    thread.run([&] {
        rivalListens = rival->listen();
        // Closing a server that failed to listen must not remove the socket file of the live one;
        // the client below could not connect then.
        rival->close();
    });
    QVERIFY(!rivalListens);
    QVERIFY(!rival->errorString().isEmpty());

    ConversationClient client;
    QVERIFY(client.open(Service, Topic));
    QCOMPARE(client.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
}

void TestConversation::folderOpenToOthersIsRefused()
{
    const QString open = m_root.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(open));
    // This is mode 0755: others may look into the folder but not write to it, and that is already
    // enough for a refusal.
    QVERIFY(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const QByteArray saved = qgetenv("PURLNOTE_DDE_DIR");
    // The variable holds for the whole process, so it is put back even when a check fails, or
    // later tests would use this folder.
    const auto restore = qScopeGuard([&] { qputenv("PURLNOTE_DDE_DIR", saved); });
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(open));

    ConversationServer server(Service, { Topic });
    QVERIFY(!server.listen());
    QVERIFY(server.errorString().contains(QLatin1String("open to other users")));
    // The refusal has to come before anything is created, so not even a socket file may be left.
    QVERIFY(QDir(open).isEmpty());
    ConversationClient client;
    QVERIFY(!client.open(Service, Topic));
}

void TestConversation::defaultFolderIsPrivate()
{
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray savedDir = qgetenv("PURLNOTE_DDE_DIR");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        qputenv("PURLNOTE_DDE_DIR", savedDir);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    });
    // The override would win over the runtime folder, so it has to go for the default path to be
    // used.
    qunsetenv("PURLNOTE_DDE_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));

    // The service name is lowered in the path: "FireFox" becomes "firefox".
    QCOMPARE(ConversationFolder::socketPath(QStringLiteral("FireFox")), runtime + QStringLiteral("/purlnote/dde/firefox"));
    for (const QString &folder : { runtime + QStringLiteral("/purlnote"), runtime + QStringLiteral("/purlnote/dde") }) {
        struct stat st {};
        // Nothing here made these two folders, so socketPath() has created them. Both levels must
        // be closed to group and others, whatever the umask is.
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
    }
}

void TestConversation::noServerNoProgram()
{
    ConversationClient client;
    // No socket has this name and no program in PATH is expected to, so open() has nothing to
    // connect to or start.
    QVERIFY(!client.open(QStringLiteral("PurlTestNobody"), Topic));
    QVERIFY(!client.isOpen());
    QVERIFY(!client.request(QStringLiteral("-1")).has_value());
}

void TestConversation::fallbackStartsProgramFromPath()
{
    const QString service = QStringLiteral("PurlTestFallback");
    const QByteArray reply = QByteArrayLiteral("\"http://fallback.example/\",\"F\"");
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString pidFile = bin.filePath(QStringLiteral("pid"));
    QFile script(bin.filePath(service));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The shell writes its own process id and is then replaced by exec, so the file holds the id
    // of the running fixture. "$1" is the topic, which the client passes as the first argument.
    script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec '" PURLNOTE_FIXTURE_DIR
                 "/dde_test_server' '" + service.toUtf8() + "' \"$1\" '" + reply + "' >/dev/null\n");
    // Closing writes out the buffered text; Linux also refuses to execute a file that is still
    // open for writing.
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QByteArray savedPath = qgetenv("PATH");
    // The client started the fixture, so the test knows it only by the id in the file. The guard
    // is declared after `bin` and so reads that file before the folder is removed.
    const auto cleanup = qScopeGuard([&] {
        qputenv("PATH", savedPath);
        QFile pid(pidFile);
        if (pid.open(QIODevice::ReadOnly)) {
            // Text that is no number gives 0, and kill() with 0 would signal the test's whole
            // process group.
            if (const pid_t started = pid.readAll().trimmed().toInt(); started > 0)
                ::kill(started, SIGTERM);
        }
    });
    // Put in front, so this folder is searched before the usual ones.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);

    // Opening only what listens starts nothing.
    ConversationClient listening;
    QVERIFY(!listening.openListening(service, Topic));
    QVERIFY(!QFileInfo::exists(pidFile));

    ConversationClient client;
    QVERIFY(client.open(service, Topic));
    QVERIFY(QFileInfo::exists(pidFile));
    QCOMPARE(client.request(QStringLiteral("-1")), std::optional<QByteArray>(reply));
    // The same call that failed above now works, because the program started by the other client
    // is listening.
    QVERIFY(listening.openListening(service, Topic));
    QCOMPARE(listening.request(QStringLiteral("-1")), std::optional<QByteArray>(reply));
}

void TestConversation::fixtureFollowsStdin()
{
    const QString service = QStringLiteral("PurlTestFixture");
    QProcess browser;
    // No answer is passed along, so the first request below gets no data until a line on stdin
    // sets one.
    browser.start(QStringLiteral(PURLNOTE_FIXTURE_DIR "/dde_test_server"), { service, Topic });
    const auto stop = qScopeGuard([&] {
        browser.kill();
        browser.waitForFinished();
    });
    // Connecting before this line appears could come too early, with nobody listening yet.
    QVERIFY(waitForLine(browser, "ready"));

    ConversationClient client;
    QVERIFY(client.open(service, Topic));
    QVERIFY(!client.request(QStringLiteral("-1")).has_value());

    browser.write(Address + '\n');
    // The fixture confirms each line, so the next request is sure to meet the new answer.
    QVERIFY(waitForLine(browser, "ok"));
    QCOMPARE(client.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
    QVERIFY(!client.request(QStringLiteral("-2")).has_value());

    // Takes the answer away again; the conversation itself stays open, as the check below shows.
    browser.write("!no\n");
    QVERIFY(waitForLine(browser, "ok"));
    QVERIFY(!client.request(QStringLiteral("-1")).has_value());
    QVERIFY(client.isOpen());

    QSignalSpy closed(&client, &ConversationClient::disconnected);
    // The end of its stdin tells the fixture to quit, and it must do so with exit code 0.
    browser.closeWriteChannel();
    QVERIFY(browser.waitForFinished(5000));
    QCOMPARE(browser.exitCode(), 0);
    QVERIFY(!client.request(QStringLiteral("-1")).has_value());
    QCOMPARE(closed.count(), 1);
}

// Past its descriptor limit a server cannot take the next peer, which stays queued and keeps the
// listener readable: it must rest rather than spin, and serve again once descriptors are free.
void TestConversation::serverOutOfDescriptorsRests()
{
    // With 64 peers for at most 32 descriptors, half of the crowd or more has to stay in the
    // queue.
    constexpr rlim_t FewDescriptors = 32;
    constexpr int Crowd = 64;
    constexpr long MostTicksInASecond = 30; // of 100: a spinning server uses them all
    const QString service = QStringLiteral("PurlTestCrowded");
    QProcess browser;
    startLimitedServer(browser, service, FewDescriptors);
    std::vector<int> crowd;
    const auto stop = qScopeGuard([&] {
        for (int fd : crowd)
            ::close(fd);
        browser.kill();
        browser.waitForFinished();
    });
    QVERIFY(waitForLine(browser, "ready"));

    const QString path = ConversationFolder::socketPath(service);
    for (int i = 0; i < Crowd; ++i) {
        const int fd = connectRaw(path);
        // A peer the server has no descriptor for still connects, because the kernel queues it.
        QVERIFY(fd >= 0);
        crowd.push_back(fd);
    }
    QTest::qWait(300); // it takes the peers it has room for
    // The difference of two readings leaves out what the start and the first peers cost.
    const long before = cpuTicks(browser.processId());
    QTest::qWait(1000);
    const long used = cpuTicks(browser.processId()) - before;
    QVERIFY(before >= 0);
    QVERIFY2(used < MostTicksInASecond, qPrintable(QStringLiteral("%1 ticks in a second").arg(used)));

    for (int fd : crowd)
        ::close(fd);
    // Emptied so that the guard does not close these numbers again; by then they could belong to
    // other files.
    crowd.clear();
    ConversationClient client;
    // The server may still be resting or working through the closed peers, so opening is tried
    // repeatedly.
    QTRY_VERIFY_WITH_TIMEOUT(client.open(service, Topic), 5000);
    QCOMPARE(client.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
}

// A crowd of peers that send their opening line one byte a second, more than a server holds
// and more than its descriptors would take: an honest client is served meanwhile, every one of
// the crowd is closed once its opening time is up, and an opened conversation left idle stays.
void TestConversation::slowPeersMakeWay()
{
    constexpr int Crowd = int(ConversationServer::MaxPeers) + 100;
    // Fewer than the crowd but more than the peers held at once, so the server has descriptors to
    // spare only if it lets slow peers go.
    constexpr rlim_t Descriptors = ConversationServer::MaxPeers + 50;
    // Two seconds past the opening time, so that the last peers taken in run out of it as well.
    constexpr int SecondsOfCrowd = ConversationServer::OpeningWaitMs / 1000 + 2;
    const QString service = QStringLiteral("PurlTestSlowPeers");
    QProcess browser;
    startLimitedServer(browser, service, Descriptors);
    std::vector<int> crowd;
    const auto stop = qScopeGuard([&] {
        for (int fd : crowd)
            ::close(fd);
        browser.kill();
        browser.waitForFinished();
    });
    QVERIFY(waitForLine(browser, "ready"));

    // Opened before the crowd comes and not used until the end, so it is the oldest peer and the
    // quietest one.
    ConversationClient idle;
    QVERIFY(idle.open(service, Topic));
    const QString path = ConversationFolder::socketPath(service);
    for (int i = 0; i < Crowd; ++i) {
        const int fd = connectRaw(path);
        QVERIFY(fd >= 0);
        crowd.push_back(fd);
    }
    const QByteArray opening = "CONNECT " + Topic.toUtf8() + '\n';
    // The opening line has 26 bytes and `second` is the index into it. The rounds must stay below
    // that number, or a peer would complete its line and open a conversation.
    for (int second = 0; second < SecondsOfCrowd; ++second) {
        // Some of the peers are closed already: without MSG_NOSIGNAL, sending to them would raise
        // SIGPIPE. MSG_DONTWAIT keeps one peer from holding up the others.
        for (int fd : crowd)
            ::send(fd, opening.constData() + second, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        // By the second round the crowd is connected and still sending, so this client has to get
        // its place among them.
        if (second == 1) {
            ConversationClient honest;
            QVERIFY(honest.open(service, Topic));
            QCOMPARE(honest.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
        }
        QTest::qWait(1000);
    }
    int closed = 0;
    // With no waiting time, a peer that is still open gives an empty array and is not counted;
    // only a closed one gives no value.
    for (int fd : crowd)
        closed += !readRaw(fd, 0).has_value();
    QCOMPARE(closed, Crowd);
    QCOMPARE(idle.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
}

// Conversations that have opened are never ended to make room: past the limit a newcomer is
// turned away at once, and served again when a place is free.
void TestConversation::fullServerRefusesNewcomers()
{
    ServerThread thread;
    ConversationServer *server = startServer(thread);
    QVERIFY(server);
    const QString path = ConversationFolder::socketPath(Service);
    const QByteArray opening = "CONNECT " + Topic.toUtf8() + '\n';
    std::vector<int> peers;
    const auto closeAll = qScopeGuard([&] {
        for (int fd : peers)
            ::close(fd);
    });
    // Connects and sends the whole opening line at once. The descriptor is handed to the guard's
    // list, so the callers must not close it without taking it out.
    const auto openRaw = [&] {
        const int fd = connectRaw(path);
        if (fd >= 0) {
            peers.push_back(fd);
            ::send(fd, opening.constData(), size_t(opening.size()), MSG_NOSIGNAL);
        }
        return fd;
    };
    // Waiting for "OK" each time makes sure that a conversation has opened before the next peer
    // comes. The server runs in this process, so both ends count towards its descriptor limit.
    for (size_t i = 0; i < ConversationServer::MaxPeers; ++i) {
        const int fd = openRaw();
        QVERIFY(fd >= 0);
        QCOMPARE(readRaw(fd, 5000), std::optional<QByteArray>("OK\n"));
    }
    QCOMPARE(server->conversationCount(), int(ConversationServer::MaxPeers));

    const int newcomer = openRaw();
    QVERIFY(newcomer >= 0);
    // No value means closed without a word. An empty array would mean that the newcomer was left
    // waiting.
    QCOMPARE(readRaw(newcomer, 5000), std::nullopt);
    ConversationClient turnedAway;
    QVERIFY(!turnedAway.open(Service, Topic));

    ::close(peers.front());
    // Taken out of the list so that the guard does not close the same number twice.
    peers.erase(peers.begin());
    // The place is free only once the server has noticed the hang-up, so the next client waits for
    // the count to drop.
    QTRY_COMPARE(server->conversationCount(), int(ConversationServer::MaxPeers) - 1);
    ConversationClient client;
    QVERIFY(client.open(Service, Topic));
    QCOMPARE(client.request(QStringLiteral("-1")), std::optional<QByteArray>(Address));
}

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
