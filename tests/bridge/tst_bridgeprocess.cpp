// The real purlnote-bridge program, fed native-messaging frames the way a browser does.
#include "bridgecopy_helper.h"
#include "bridge/NativeMessageFramer.h"
#include "platform/ConversationFolder.h"
#include "platform/ConversationClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every conversation in these tests is opened on this topic, the raw flood client's included.
const QString Topic = QStringLiteral("WWW_GetWindowInfo");
// The one item that gets an answer here; a request for item 0 is expected to be refused.
const QString Item = QStringLiteral("-1");
// As the first argument this makes the bridge serve the IExplore side.
const QString ChromiumOrigin = QStringLiteral("chrome-extension://kegedbckgaddbnhbecffdnangnlndfjb/");
// Generous, as a loaded machine needs: every wait ends as soon as its condition holds.
constexpr int WaitMs = 30000;
// The watcher's own time-out: a bridge busy with a flood may answer late, but answers.
constexpr int RequestTimeoutMs = ConversationClient::DefaultRequestTimeoutMs;

// QJsonDocument escapes quotes and control characters, so this can only produce strict JSON. Tests
// that need malformed messages write the bytes by hand.
QByteArray reportJson(const QString &url, const QString &title)
{
    return QJsonDocument(QJsonObject{{"url", url}, {"title", title}}).toJson(QJsonDocument::Compact);
}

QByteArray reply(const QString &url, const QString &title)
{
    return '"' + url.toUtf8() + "\",\"" + title.toUtf8() + '"';
}

// One bridge process as a browser would run it.
class Bridge
{
public:
    // start() does not wait for the program to be running, so a test must retry its first contact,
    // as openClient() does.
    explicit Bridge(const QStringList &arguments, const QString &program = QStringLiteral(PURLNOTE_BRIDGE_EXE))
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        // Diagnostics on stderr must stay out of stdout, where any stray text would break the
        // framing that statusMessages() checks.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
    }
    // A failed check returns from the test at once, so the process is ended here; waiting after
    // kill() keeps QProcess from being destroyed while its child still runs.
    ~Bridge()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QProcess &process() { return m_process; }

    // Writes bytes without framing them, which lets a test send a frame in pieces. Without the
    // wait QProcess would hold the bytes until the event loop next runs.
    void sendRaw(const QByteArray &bytes)
    {
        m_process.write(bytes);
        m_process.waitForBytesWritten();
    }
    void send(const QByteArray &message) { sendRaw(NativeMessageFramer::encode(message)); }

    // Every message the bridge has written to stdout so far; the bytes must be whole frames.
    QList<QByteArray> statusMessages()
    {
        // Reading empties QProcess's buffer, so the output is collected in m_stdout and parsed
        // from its start on each call with a new framer. The result is thus the whole history, not
        // just what is new.
        m_stdout += m_process.readAllStandardOutput();
        NativeMessageFramer framer;
        QList<QByteArray> messages = framer.feed(m_stdout);
        // Leftover bytes become an extra message, so a comparison of counts or states fails
        // instead of overlooking them.
        if (!framer.isIdle())
            messages.append(QByteArrayLiteral("<partial frame>"));
        return messages;
    }
    // The state of each message so far, in order. A message that is not a JSON object, the
    // partial-frame marker included, shows up as "<invalid>".
    QStringList states()
    {
        QStringList result;
        for (const QByteArray &message : statusMessages())
            result << QJsonDocument::fromJson(message).object().value("state").toString(QStringLiteral("<invalid>"));
        return result;
    }
    // The first answer to an add request ("added" or "add-failed"), once it has come.
    QJsonObject addAnswer()
    {
        // The prefix "add" matches both answers and passes over "serving" and "waiting". An empty
        // object means no answer yet, so callers poll until it is filled; later answers are never
        // returned, as the search starts from the first message.
        for (const QByteArray &message : statusMessages()) {
            const QJsonObject status = QJsonDocument::fromJson(message).object();
            if (status.value("state").toString().startsWith(QLatin1String("add")))
                return status;
        }
        return {};
    }

private:
    QProcess m_process;
    QByteArray m_stdout;
};

// The command is inserted last and replaces any "command" among the fields.
QByteArray addJson(const QJsonObject &fields)
{
    QJsonObject message = fields;
    message.insert("command", "add");
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

// Opens a conversation, retrying until the bridge listens.
std::unique_ptr<ConversationClient> openClient(const QString &service)
{
    // After the deadline the client is returned even if it never opened, so the caller has to
    // check isOpen() or the reply it gets.
    auto client = std::make_unique<ConversationClient>();
    client->setRequestTimeout(RequestTimeoutMs);
    QDeadlineTimer deadline(WaitMs);
    // qWait() keeps the event loop running between attempts, so the bridge's QProcess is still
    // serviced.
    while (!client->open(service, Topic) && !deadline.hasExpired())
        QTest::qWait(50);
    return client;
}

// No value can mean a refused request or an ended conversation; only isOpen() tells the two apart.
std::optional<QByteArray> ask(ConversationClient &client)
{
    return client.request(Item);
}

// A field of /proc/<pid>/status in KiB, or -1.
long statusKiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon in the match keeps a field from matching a longer name. For "VmRSS:     5120 kB"
    // the first 6 bytes are skipped, the rest is trimmed and cut at the space, and 5120 is
    // returned.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A raw, non-blocking client socket on `path`; -1 when it cannot connect.
int connectRaw(const QString &path)
{
    // Non-blocking, so that a full socket buffer gives EAGAIN and the sender can watch its
    // deadline instead of hanging in send(). The caller owns the descriptor and must close it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy() stops at the size of sun_path and always leaves a terminating zero.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// What a client that sends and never reads gets to see in the end: every byte the server
// has sent it, and whether the server closed the conversation.
struct Drained
{
    qint64 bytes = 0;
    bool closed = false;
};

// Reads until the server closes or the time is up. In the second case closed stays false, so a
// server that merely goes quiet is not taken for one that hung up.
Drained drain(int fd, int waitMs)
{
    Drained result;
    QDeadlineTimer deadline(waitMs);
    char buffer[65536];
    while (!deadline.hasExpired()) {
        pollfd entry{fd, POLLIN, 0};
        // At least 1 ms, as the time may run out between the loop's check and this call. A
        // time-out or an interrupted poll goes back to the deadline check.
        if (::poll(&entry, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.bytes += n;
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // End of stream and errors such as a reset both count as closed; EAGAIN and EINTR only
            // mean trying again.
            result.closed = true;
            break;
        }
    }
    return result;
}

} // namespace

// Runs the bridge as a child process and drives it from both ends: as the browser, with framed
// JSON on stdin and status messages on stdout, and as the watcher, with conversations on its local
// socket. The two channels have no common order, so a report is followed by polling until the
// answer changes.
class TestBridgeProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void servesTheStartingBrowsersSide_data();
    void servesTheStartingBrowsersSide();
    void badInputIsSkipped();
    void clientThatNeverReadsIsCutOff();
    void takesOverWhenTheOtherBridgeEnds();
    void endsWithTheBrowser_data();
    void endsWithTheBrowser();
    void refusesUnknownArguments();
    void addRunsPurlnote_data();
    void addRunsPurlnote();
    void addWithoutPurlnoteSaysWhy();

private:
    // Holds the sockets of the current test; replacing it in init() deletes the folder before.
    std::unique_ptr<QTemporaryDir> m_ddeDir;
};

// Qt Test calls this before each test function and each data row, so a socket left by one cannot
// be found by the next.
void TestBridgeProcess::init()
{
    m_ddeDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_ddeDir->isValid());
    // The bridge inherits the environment when it is started, so this has to be set before a
    // Bridge is constructed.
    qputenv("PURLNOTE_DDE_DIR", m_ddeDir->path().toLocal8Bit());
}

void TestBridgeProcess::servesTheStartingBrowsersSide_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("otherService");

    // The last column names the side that must stay unserved, so each row also checks that the
    // bridge opens no socket but its own.
    QTest::newRow("Chromium family") << QStringList{ChromiumOrigin} << "IExplore" << "FireFox";
    QTest::newRow("Chromium, extra argument") << QStringList{ChromiumOrigin, "--parent-window=0"} << "IExplore"
                                              << "FireFox";
    QTest::newRow("Firefox") << QStringList{"/home/u/.mozilla/native-messaging-hosts/org.purlnote.bridge.json",
                                            "purlnote@purlnote.example.org"}
                             << "FireFox" << "IExplore";
}

void TestBridgeProcess::servesTheStartingBrowsersSide()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, service);
    QFETCH(QString, otherService);

    Bridge bridge(arguments);
    auto client = openClient(service);
    QVERIFY(client->isOpen());
    QVERIFY(!QFileInfo::exists(ConversationFolder::socketPath(otherService)));

    // Before the first report: NO, and the conversation stays open.
    QCOMPARE(ask(*client), std::nullopt);
    QVERIFY(client->isOpen());

    // Characters of two and three UTF-8 bytes show that the title passes from JSON to the reply
    // without being recoded.
    const QString title = QString::fromUtf8("Caf\xc3\xa9 \xe2\x80\x94 menu");
    bridge.send(reportJson("http://127.0.0.1/a?x=1", title));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply("http://127.0.0.1/a?x=1", title)), WaitMs);
    // Other items are not served.
    QCOMPARE(client->request(QStringLiteral("0")), std::nullopt);

    bridge.send(reportJson("http://127.0.0.1/b", "B"));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply("http://127.0.0.1/b", "B")), WaitMs);

    // Read by QProcess as events run: it may lag behind the bridge.
    QTRY_COMPARE_WITH_TIMEOUT(bridge.statusMessages().size(), 1, WaitMs);
    // Two reports were sent, yet one message is expected: the bridge announces that it serves and
    // does not acknowledge reports.
    const QList<QByteArray> status = bridge.statusMessages();
    const QJsonObject serving = QJsonDocument::fromJson(status.first()).object();
    QCOMPARE(serving.value("state").toString(), QStringLiteral("serving"));
    QCOMPARE(serving.value("service").toString(), service);
}

void TestBridgeProcess::badInputIsSkipped()
{
    Bridge bridge({ChromiumOrigin});
    auto client = openClient(QStringLiteral("IExplore"));
    QVERIFY(client->isOpen());
    // This report is the baseline: any bad message that got through would replace it in the
    // answer.
    bridge.send(reportJson("http://good/1", "one"));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply("http://good/1", "one")), WaitMs);

    // Each bad message leaves the last good report in place.
    const QByteArray oversize = "{\"url\":\"http://big/\",\"title\":\"" + QByteArray(70000, 'x') + "\"}";
    bridge.send(oversize);
    // Cut off before the closing brace. The next four are a report without an address, an address
    // that is a number, an empty frame and an array in place of an object.
    bridge.send("{\"url\":\"http://broken/\"");
    bridge.send("{\"title\":\"no url\"}");
    bridge.send("{\"url\":42}");
    bridge.send(QByteArray());
    bridge.send("[1,2,3]");
    // Not strictly JSON, or a control character that would reach the client's reply.
    bridge.send(QByteArrayLiteral("{\"url\":\"http://bad/\0\"}"));
    // A raw line break inside a JSON string is not strict JSON. The next two are valid JSON, but
    // their escapes decode to control characters.
    bridge.send("{\"url\":\"http://bad/\",\"title\":\"line\nbreak\"}");
    bridge.send("{\"url\":\"http://bad/\\u0000\"}");
    bridge.send("{\"url\":\"http://bad/\",\"title\":\"\\u001b[31m\"}");
    bridge.send("{\"url\":\"http://bad/\\q\"}");
    bridge.send("{\"url\":\"http://bad/\\ud800\"}");
    QByteArray diagnostics;
    // Twelve bad messages went in: eleven must be reported as ignored and one as dropped. The
    // output is added up because each read empties the buffer. Waiting for all twelve also ensures
    // that the bridge has got past them before the next request.
    QTRY_VERIFY_WITH_TIMEOUT((diagnostics += bridge.process().readAllStandardError()).count("ignored") == 11
                                 && diagnostics.count("dropped") == 1,
                             WaitMs);
    QCOMPARE(ask(*client), std::optional(reply("http://good/1", "one")));

    // A report split across writes, after all that, still arrives whole.
    const QByteArray frame = NativeMessageFramer::encode(reportJson("http://good/2", "two"));
    // Three bytes end inside the four-byte length that starts a native-messaging frame, so the
    // bridge has to keep even an incomplete length until more comes.
    bridge.sendRaw(frame.left(3));
    QTest::qWait(50);
    bridge.sendRaw(frame.mid(3));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply("http://good/2", "two")), WaitMs);
    QCOMPARE(bridge.process().state(), QProcess::Running);
    // Still the single "serving": bad reports are noted on stderr and never answered on stdout.
    QTRY_COMPARE_WITH_TIMEOUT(bridge.states(), QStringList{"serving"}, WaitMs);
}

// One client sends 20000 requests without reading an answer. The bridge must cut it off, keep its
// memory bounded and go on answering the others.
void TestBridgeProcess::clientThatNeverReadsIsCutOff()
{
    constexpr int FloodRequests = 20000;
    // Far more than the answers one conversation may have waiting, far less than all of them.
    constexpr long MemoryAllowanceKiB = 64 * 1024;

    Bridge bridge({ChromiumOrigin});
    auto client = openClient(QStringLiteral("IExplore"));
    QVERIFY(client->isOpen());
    // A long address makes small requests costly: the first request line has 21 bytes, its answer
    // more than the address's 8021.
    const QString url = "http://flood.example/" + QString(8000, QLatin1Char('a'));
    bridge.send(reportJson(url, "flood"));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply(url, "flood")), WaitMs);
    // Measured after a first full answer, so that ordinary start-up and serving are not counted as
    // growth.
    const long residentBefore = statusKiB(bridge.process().processId(), "VmRSS");
    QVERIFY(residentBefore > 0);

    const int flood = connectRaw(ConversationFolder::socketPath(QStringLiteral("IExplore")));
    QVERIFY(flood >= 0);
    // The checks below return early on failure, and the descriptor is closed then too.
    const auto closeFlood = qScopeGuard([flood] { ::close(flood); });
    // The protocol is written out by hand, one line per message, since ConversationClient would
    // wait for its answers.
    QByteArray lines = "CONNECT " + Topic.toUtf8() + '\n';
    for (int id = 1; id <= FloodRequests; ++id)
        lines += "REQUEST " + QByteArray::number(id) + " -1 CF_TEXT\n";
    qsizetype sent = 0;
    bool refused = false;
    QDeadlineTimer deadline(WaitMs);
    while (sent < lines.size() && !refused && !deadline.hasExpired()) {
        // MSG_NOSIGNAL turns a write to a closed socket into EPIPE; without it SIGPIPE would end
        // the test program. A send may take only part of the data, hence the running offset.
        const ssize_t n = ::send(flood, lines.constData() + sent, size_t(lines.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
        } else if (errno == EAGAIN) {
            // The socket is full, so wait for room, but only 100 ms at a time so the deadline is
            // looked at again.
            pollfd entry{flood, POLLOUT, 0};
            ::poll(&entry, 1, 100);
        } else {
            // These two errors are the cut-off the test is after. Any other fails it with the
            // system's text.
            refused = errno == EPIPE || errno == ECONNRESET;
            QVERIFY2(refused, strerror(errno));
        }
    }
    // Both outcomes are fine, as the bridge may hang up during the sending or after it. Only
    // running out of time fails here.
    QVERIFY(refused || sent == lines.size());

    // The other conversation goes on meanwhile.
    QCOMPARE(ask(*client), std::optional(reply(url, "flood")));
    const Drained drained = drain(flood, WaitMs);
    QVERIFY(drained.closed);
    // All answers together would exceed 20000 × 8021 bytes, about 160 MB. Getting less than a
    // tenth, about 16 MB, shows that the bridge stopped long before answering everything.
    QVERIFY2(drained.bytes < qint64(FloodRequests) * url.size() / 10, qPrintable(QString::number(drained.bytes)));
    // VmHWM is the highest resident size the process ever had, so a peak that was freed again
    // before this line still counts.
    const long peak = statusKiB(bridge.process().processId(), "VmHWM");
    QVERIFY2(peak - residentBefore < MemoryAllowanceKiB, qPrintable(QStringLiteral("%1 KiB").arg(peak - residentBefore)));

    QVERIFY(client->isOpen());
    QCOMPARE(ask(*client), std::optional(reply(url, "flood")));
    // A new conversation must open as well: the cut-off ends one client, not the listening.
    auto another = openClient(QStringLiteral("IExplore"));
    QCOMPARE(ask(*another), std::optional(reply(url, "flood")));
    QCOMPARE(bridge.process().state(), QProcess::Running);
}

// Two bridges want the same side. The first serves, the second waits and takes over with the
// report it already holds.
void TestBridgeProcess::takesOverWhenTheOtherBridgeEnds()
{
    Bridge first({ChromiumOrigin});
    auto client = openClient(QStringLiteral("IExplore"));
    QVERIFY(client->isOpen());
    first.send(reportJson("http://first/", "first"));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply("http://first/", "first")), WaitMs);

    // A second Chromium-family browser: its bridge waits, keeping its reports.
    Bridge second({ChromiumOrigin});
    // Waiting for this state makes sure that the second bridge has found the side taken before its
    // report is sent.
    QTRY_COMPARE_WITH_TIMEOUT(second.states(), QStringList{"waiting"}, WaitMs);
    second.send(reportJson("http://second/", "second"));
    auto another = openClient(QStringLiteral("IExplore"));
    // A new conversation still reaches the first bridge, and the second one's report does not
    // show.
    QCOMPARE(ask(*another), std::optional(reply("http://first/", "first")));

    // The spy has to exist before the first bridge ends, or the signal could be missed.
    QSignalSpy gone(client.get(), &ConversationClient::disconnected);
    // Closing stdin is how the bridge learns that its browser is gone.
    first.process().closeWriteChannel();
    QVERIFY(first.process().waitForFinished(WaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(gone.count() >= 1, WaitMs);

    // states() gives the whole history, so "waiting" is still in front of the new state.
    QTRY_COMPARE_WITH_TIMEOUT(second.states(), (QStringList{"waiting", "serving"}), WaitMs);
    // The old conversation ended with the first bridge and does not move over, so a client has to
    // open again.
    auto reopened = openClient(QStringLiteral("IExplore"));
    QVERIFY(reopened->isOpen());
    // The report was sent once, during the wait; the second bridge must have kept it, since
    // nothing is sent again here.
    QCOMPARE(ask(*reopened), std::optional(reply("http://second/", "second")));
}

// Both ways to end the bridge must give the same clean-up, so they share one test.
void TestBridgeProcess::endsWithTheBrowser_data()
{
    QTest::addColumn<bool>("terminate");
    QTest::newRow("stdin closed") << false;
    QTest::newRow("SIGTERM") << true;
}

void TestBridgeProcess::endsWithTheBrowser()
{
    QFETCH(bool, terminate);

    Bridge bridge({ChromiumOrigin});
    auto client = openClient(QStringLiteral("IExplore"));
    QVERIFY(client->isOpen());
    bridge.send(reportJson("http://a/", "A"));
    QTRY_VERIFY_WITH_TIMEOUT(ask(*client).has_value(), WaitMs);
    const QString socket = ConversationFolder::socketPath(QStringLiteral("IExplore"));
    // Checked first, as the socket's absence at the end would otherwise prove nothing.
    QVERIFY(QFileInfo::exists(socket));

    QSignalSpy gone(client.get(), &ConversationClient::disconnected);
    if (terminate)
        bridge.process().terminate();
    else
        bridge.process().closeWriteChannel();
    QVERIFY(bridge.process().waitForFinished(WaitMs));
    // A process ended by SIGTERM's default action would count as CrashExit, so the bridge has to
    // catch the signal and leave by itself with code 0.
    QCOMPARE(bridge.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(bridge.process().exitCode(), 0);
    // No retry here: the socket must be gone by the time the process has ended.
    QVERIFY(!QFileInfo::exists(socket));
    // The client hears of the end through the event loop, which may be later than the process's
    // exit.
    QTRY_VERIFY_WITH_TIMEOUT(gone.count() >= 1, WaitMs);
    QVERIFY(!client->isOpen());
    QCOMPARE(ask(*client), std::nullopt);
}

// Refused arguments give exit code 2 and a text on stderr. Stdout stays empty because a browser
// would read it as frames, and neither side's socket may appear.
void TestBridgeProcess::refusesUnknownArguments()
{
    Bridge bridge({QStringLiteral("--serve-everything")});
    QVERIFY(bridge.process().waitForFinished(WaitMs));
    QCOMPARE(bridge.process().exitCode(), 2);
    QVERIFY(bridge.process().readAllStandardOutput().isEmpty());
    QVERIFY(bridge.process().readAllStandardError().contains("Unknown arguments"));
    QVERIFY(!QFileInfo::exists(ConversationFolder::socketPath(QStringLiteral("IExplore"))));
    QVERIFY(!QFileInfo::exists(ConversationFolder::socketPath(QStringLiteral("FireFox"))));
}

void TestBridgeProcess::addRunsPurlnote_data()
{
    // Raw bytes rather than a JSON object, so that a row can hold a message addJson() could not
    // make.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("arguments"); // empty: refused, nothing started
    QTest::addColumn<QString>("refusal");

    // The refusals are compared word for word with the answer's "detail", so a change of wording
    // in the bridge has to be made here too.
    const QString noAddress = QStringLiteral("The browser gave no address for this page");
    const QString badText = QStringLiteral("The page's address or title holds characters Purlnote cannot store");
    const QString url = QStringLiteral("http://a.example/p?q=1");
    QTest::newRow("address and title") << addJson({{"url", url}, {"title", "Page A"}})
                                       << QStringList{"--add", url, "--title", "Page A"} << QString();
    // A title that is missing, empty or not text is no reason to refuse: this row and the next two
    // expect the address alone, without --title.
    QTest::newRow("no title") << addJson({{"url", url}}) << QStringList{"--add", url} << QString();
    QTest::newRow("empty title") << addJson({{"url", url}, {"title", ""}}) << QStringList{"--add", url} << QString();
    QTest::newRow("title not text") << addJson({{"url", url}, {"title", 7}}) << QStringList{"--add", url} << QString();
    // No shell sees the texts: they arrive as they stand, even those that look like options.
    const QString shelly = QStringLiteral("a; rm -rf ~ $(id) `id` \"q\" 'r' | > *");
    QTest::newRow("shell characters") << addJson({{"url", "http://a/$(id)"}, {"title", shelly}})
                                      << QStringList{"--add", "http://a/$(id)", "--title", shelly} << QString();
    QTest::newRow("title like an option") << addJson({{"url", url}, {"title", "--help"}})
                                          << QStringList{"--add", url, "--title", "--help"} << QString();
    // Characters of two, three and four UTF-8 bytes; the last is a surrogate pair in a QString.
    const QString unicode = QString::fromUtf8("Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80");
    QTest::newRow("other languages") << addJson({{"url", "http://a/\xc3\xa9"}, {"title", unicode}})
                                     << QStringList{"--add", QString::fromUtf8("http://a/\xc3\xa9"), "--title", unicode}
                                     << QString();
    // A leading U+FEFF is a character of the page's texts, an address of it alone too.
    const QString mark(QChar(0xFEFF));
    QTest::newRow("leading U+FEFF") << addJson({{"url", mark + url}, {"title", mark + "Page"}})
                                    << QStringList{"--add", mark + url, "--title", mark + "Page"} << QString();
    QTest::newRow("address of U+FEFF alone") << addJson({{"url", mark}}) << QStringList{"--add", mark} << QString();
    // Fitted to the columns' width in characters, as the program stores them: the 150th may be
    // a surrogate pair, never half of one; an address too long becomes the site link covering it.
    const QString longUrl = QStringLiteral("http://a/") + QString(400, 'u');
    // One character but two QChars, which is what tells counting characters from counting code
    // units.
    const QString face = QString::fromUtf8("\xf0\x9f\x98\x80");
    // 149 + 1 + 50 make 200 characters. Cut to 150, the title keeps the 149 letters and the whole
    // face, which is 151 QChars.
    const QString longTitle = QString(149, 't') + face + QString(50, 't');
    // The address has 9 + 400 = 409 characters. Its first 149 and the "*" fill the 150.
    QTest::newRow("over-long") << addJson({{"url", longUrl}, {"title", longTitle}})
                               << QStringList{"--add", longUrl.left(149) + "*", "--title", QString(149, 't') + face}
                               << QString();
    // Exactly 150 characters pass unchanged, so the address gets no "*".
    QTest::newRow("just the width") << addJson({{"url", longUrl.left(150)}, {"title", QString(150, 't')}})
                                    << QStringList{"--add", longUrl.left(150), "--title", QString(150, 't')}
                                    << QString();
    QTest::newRow("missing url") << addJson({{"title", "T"}}) << QStringList() << noAddress;
    QTest::newRow("empty url") << addJson({{"url", ""}, {"title", "T"}}) << QStringList() << noAddress;
    QTest::newRow("url not text") << addJson({{"url", 5}}) << QStringList() << noAddress;
    // addJson() escapes the line break, so this is valid JSON and is refused for the decoded
    // character. The same goes for the zero byte below.
    QTest::newRow("line break in url") << addJson({{"url", "http://a/\nb"}}) << QStringList() << badText;
    QTest::newRow("zero byte in url") << addJson({{"url", QStringLiteral("http://a/") + QChar(0)}}) << QStringList()
                                      << badText;
    QTest::newRow("escape in title") << addJson({{"url", url}, {"title", "\x1b[31m"}}) << QStringList() << badText;
    // Control characters above ASCII are refused too, here U+0085.
    QTest::newRow("C1 control in title") << addJson({{"url", url}, {"title", QString(QChar(0x85))}}) << QStringList()
                                         << badText;
    // Written by hand for its \q. A report with the same flaw is only noted on stderr, but an add
    // request gets an answer, so the extension does not wait in vain.
    QTest::newRow("not strict JSON") << QByteArray("{\"command\":\"add\",\"url\":\"http://a/\\q\"}") << QStringList()
                                     << badText;
}

// The real bridge, with a stand-in purlnote beside it: what it is started with, and the answer
// the extension gets.
void TestBridgeProcess::addRunsPurlnote()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);

    // Declared before the bridge and so destroyed after it: the process ends before the copy it
    // runs from goes away.
    BridgeCopy copy(QStringLiteral(PURLNOTE_BRIDGE_EXE), true);
    QVERIFY(copy.isValid());
    Bridge bridge({ChromiumOrigin}, copy.bridge());
    bridge.send(message);
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.addAnswer().isEmpty(), WaitMs);
    const QJsonObject answer = bridge.addAnswer();
    // An empty list marks the rows that expect a refusal; an accepted row has at least --add and
    // the address.
    if (arguments.isEmpty()) {
        QCOMPARE(answer.value("state").toString(), QStringLiteral("add-failed"));
        QCOMPARE(answer.value("detail").toString(), refusal);
        // Started, if at all, before the answer.
        QCOMPARE(copy.recorded(), QStringList());
    } else {
        QCOMPARE(answer.value("state").toString(), QStringLiteral("added"));
        // "added" tells that purlnote was started, not that it has already written its record,
        // hence a second wait.
        QTRY_VERIFY_WITH_TIMEOUT(!copy.recorded().isEmpty(), WaitMs);
        // The record begins with the copy's folder; the arguments follow one by one, so a text
        // split at spaces or changed by a shell would show.
        QCOMPARE(copy.recorded(), QStringList{copy.folder()} + arguments);
    }
    // The bridge goes on serving reports after either.
    auto client = openClient(QStringLiteral("IExplore"));
    // Either outcome must leave the report path working in the same process, so this runs for
    // accepted and refused rows alike.
    bridge.send(reportJson("http://after/", "after"));
    QTRY_COMPARE_WITH_TIMEOUT(ask(*client), std::optional(reply("http://after/", "after")), WaitMs);
}

void TestBridgeProcess::addWithoutPurlnoteSaysWhy()
{
    // The refusal below is expected only where no Purlnote is installed there either.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/purlnote")))
        QSKIP("Purlnote is installed in /usr/bin");
    BridgeCopy copy(QStringLiteral(PURLNOTE_BRIDGE_EXE), false);
    QVERIFY(copy.isValid());
    Bridge bridge({ChromiumOrigin}, copy.bridge());
    bridge.send(addJson({{"url", "http://a/"}, {"title", "A"}}));
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.addAnswer().isEmpty(), WaitMs);
    QCOMPARE(bridge.addAnswer().value("state").toString(), QStringLiteral("add-failed"));
    // The extension gets this text, while the check below wants the failure on stderr as well.
    QCOMPARE(bridge.addAnswer().value("detail").toString(), QStringLiteral("Purlnote is not installed beside the bridge"));
    QByteArray diagnostics;
    QTRY_VERIFY_WITH_TIMEOUT((diagnostics += bridge.process().readAllStandardError()).contains("not installed"), WaitMs);
}

// Runs the tests with a QCoreApplication: QProcess and the conversations need its event loop, but
// no display is needed.
QTEST_GUILESS_MAIN(TestBridgeProcess)
#include "tst_bridgeprocess.moc"
