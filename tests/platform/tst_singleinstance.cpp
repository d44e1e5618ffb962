/*
 * Checks that one copy per title runs at a time and that later copies reach it over a local
 * socket. Some tests start a probe program as real processes and follow what it prints. The others
 * create the SingleInstance in this process and talk to its socket, so server and clients share
 * one thread and one descriptor limit, and the server answers only while the event loop runs. Each
 * test and each table row gets a fresh runtime folder, which is inspected afterwards.
 */
#include "platform/ConversationServer.h"
#include "platform/LinkRequest.h"
#include "platform/SingleInstance.h"
#include "platform/UnixSocket.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

#include <sys/resource.h>

namespace {

// The longest a single wait may take, in milliseconds. The waits return as soon as their condition
// holds, so a passing run seldom comes near it.
constexpr int WaitMs = 10000;

// One copy of the probe program, killed when the test is done with it.
class Probe
{
public:
    // The runtime folder is set for the child process alone, so its files stay inside the test's
    // folder. Error output is passed on to the test's own, which leaves standard output to the
    // lines nextLine() reads.
    Probe(const QString &title, const QString &runtimeDir)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(PURLNOTE_FIXTURE_DIR "/single_instance_probe"), {title});
    }

    ~Probe()
    {
        // The kill gives the probe no chance to tidy up. Waiting afterwards makes sure that it is
        // gone before cleanup() looks at the folder.
        m_process.kill();
        m_process.waitForFinished(WaitMs);
    }

    // Blocks until a complete line has come. If a wait times out or the probe ends, the caller
    // gets "<nothing>", which fails its comparison instead of hanging the test.
    QByteArray nextLine()
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(WaitMs))
                return "<nothing>";
        }
        return m_process.readLine().trimmed();
    }

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// Sets the soft limit on open descriptors for as long as it lives.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        rlimit limit = m_old;
        // The soft limit cannot go above the hard one; setrlimit would refuse that. The hard limit
        // itself is left as it was, so the destructor can put the old soft limit back.
        limit.rlim_cur = std::min(soft, m_old.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_old); }

private:
    rlimit m_old {};
};

// Descriptors this process has open now.
rlim_t openDescriptors()
{
    return rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Tells whether the other end has hung up, by trying to read. Bytes that do arrive are thrown
// away, so this suits only sockets whose answers the test does not need.
bool isClosed(const SocketFd &socket)
{
    QByteArray ignored;
    return UnixSocket::readSome(socket.get(), ignored, 64) == UnixSocket::Read::Closed;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoCopies_data();
    void twoCopies();
    void killedFirstCopyLeavesNoLock();
    void requestsOverTheSocket_data();
    void requestsOverTheSocket();
    void floodAtTheDescriptorLimit();
    void idleClientsAreCapped();

private:
    // A later copy's activation, sent from this process, whose event loop serves the first copy.
    bool activate(const QString &title);

private:
    // Owns the folder of the current test. init() replaces it for each row, which deletes the
    // previous one with its contents.
    std::unique_ptr<QTemporaryDir> m_root;
    // A path below m_root that the tests never create themselves. cleanup() expects it to exist,
    // so the copies have to make it.
    QString m_runtimeDir;
};

void TestSingleInstance::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    m_runtimeDir = m_root->filePath(QStringLiteral("run"));
}

void TestSingleInstance::cleanup()
{
    // Whatever the titles, the copies made nothing outside their folder, and no folders in it.
    QCOMPARE(QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList {QStringLiteral("run")});
    // Files may stay behind, such as the socket of a killed copy, but folders may not: a title
    // like "a/b" must become one file name and not a path.
    QCOMPARE(QDir(m_runtimeDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestSingleInstance::twoCopies_data()
{
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("secondTitle");
    QTest::addColumn<bool>("sameProgram");

    QTest::newRow("same title") << "Purlnote" << "Purlnote" << true;
    QTest::newRow("different titles") << "Purlnote" << "Other" << false;
    QTest::newRow("titles with folder parts") << "../../x/y" << "../../x/y" << true;
    // The percent sign has to be encoded as well. If only the slash were, "a/b" would turn into
    // "a%2Fb" and share its files with the program of that title.
    QTest::newRow("slash is not its encoding") << "a/b" << "a%2Fb" << false;
    // Files made for the title "x" must not have names that belong to the title "x.lock".
    QTest::newRow("title is not another's suffixed name") << "x" << "x.lock" << false;
}

void TestSingleInstance::twoCopies()
{
    QFETCH(QString, firstTitle);
    QFETCH(QString, secondTitle);
    QFETCH(bool, sameProgram);

    Probe first(firstTitle, m_runtimeDir);
    // Waiting for this line before the second copy starts settles which of the two is first;
    // otherwise they would race.
    QCOMPARE(first.nextLine(), QByteArray("first"));
    Probe second(secondTitle, m_runtimeDir);
    if (sameProgram) {
        QCOMPARE(second.nextLine(), QByteArray("second notified"));
        // A later copy ends by itself with code 0 once it has notified the first, which then
        // counts one activation.
        QVERIFY(second.process().waitForFinished(WaitMs));
        QCOMPARE(second.process().exitCode(), 0);
        QCOMPARE(first.nextLine(), QByteArray("activated 1"));
    } else {
        QCOMPARE(second.nextLine(), QByteArray("first"));
        QCOMPARE(first.process().state(), QProcess::Running);
        QCOMPARE(second.process().state(), QProcess::Running);
    }
}

void TestSingleInstance::killedFirstCopyLeavesNoLock()
{
    const QString title = QStringLiteral("Purlnote");
    {
        Probe crashed(title, m_runtimeDir);
        QCOMPARE(crashed.nextLine(), QByteArray("first"));
        // The copy dies without running any of its own code, so whatever it had in the runtime
        // folder stays there for the next one to cope with.
        crashed.process().kill();
        QVERIFY(crashed.process().waitForFinished(WaitMs));
    }
    Probe next(title, m_runtimeDir);
    QCOMPARE(next.nextLine(), QByteArray("first"));

    // Its socket replaced the dead copy's, so later copies reach it, each one counted.
    for (const QByteArray &expected : {QByteArray("activated 1"), QByteArray("activated 2")}) {
        Probe later(title, m_runtimeDir);
        QCOMPARE(later.nextLine(), QByteArray("second notified"));
        QCOMPARE(next.nextLine(), expected);
    }
}

void TestSingleInstance::requestsOverTheSocket_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("taken");

    // Each of these characters takes three bytes in UTF-8, or nine when each byte is written as a
    // percent sign and two digits. For 300 characters that is 2700 bytes, besides the verb and the
    // separators.
    const QByteArray widest = LinkRequest{QString(150, QChar(0x4E2D)), QString(150, QChar(0x6587))}.toLine();
    QTest::newRow("one piece") << QList<QByteArray>{"ADD http%3A%2F%2Fa.example%2F A%20page\n"} << true;
    QTest::newRow("in pieces") << QList<QByteArray>{"ADD http%3A%2F%2Fa", ".example%2F A%20", "page\n"} << true;
    QTest::newRow("widest address and title") << QList<QByteArray>{widest} << true;
    // 4 + 3000 + 3000 bytes without a line end.
    QTest::newRow("endless line") << QList<QByteArray>{"ADD " + QByteArray(3000, 'a'), QByteArray(3000, 'a')}
                                  << false;
    // Well formed, with a verb, an address and a title, but 5007 bytes long, so it is refused for
    // its length.
    QTest::newRow("over-long line") << QList<QByteArray>{"ADD " + QByteArray(5000, 'a') + " t\n"} << false;
    QTest::newRow("not a request") << QList<QByteArray>{"HELLO\n"} << false;
}

// The running copy's side: a request is taken whole, however it arrives, and answered; a
// line that is none, or longer than any request can be, is dropped unanswered.
void TestSingleInstance::requestsOverTheSocket()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, taken);

    const QString title = QStringLiteral("Purlnote");
    // tryBecomeFirst() is given no folder, so the variable has to be set before it is called. The
    // client works out the same path through socketPath().
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir));
    SingleInstance first;
    QVERIFY(first.tryBecomeFirst(title));
    QSignalSpy requests(&first, &SingleInstance::linkRequested);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    QLocalSocket client;
    client.connectToServer(SingleInstance::socketPath(m_runtimeDir, title));
    QVERIFY(client.waitForConnected(WaitMs));
    for (const QByteArray &piece : pieces) {
        client.write(piece);
        client.flush();
        // Runs the event loop so that the server reads this piece before the next is written;
        // without it the pieces could arrive as one.
        QTest::qWait(20);
    }
    // The server closes the connection in either case. Waiting for that first means readAll() sees
    // the whole answer, or that there was none.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, WaitMs);
    QCOMPARE(client.readAll(), taken ? QByteArray("OK\n") : QByteArray());
    QCOMPARE(requests.size(), taken ? 1 : 0);
    // A link request is not reported as an activation too.
    QCOMPARE(activations.size(), 0);
    if (taken) {
        const auto request = requests.first().first().value<LinkRequest>();
        QCOMPARE(LinkRequest::fromLine(pieces.join())->address, request.address);
    }
}

bool TestSingleInstance::activate(const QString &title)
{
    QLocalSocket client;
    client.connectToServer(SingleInstance::socketPath(m_runtimeDir, title));
    if (!client.waitForConnected(WaitMs))
        return false;
    client.write("ACTIVATE\n");
    client.flush();
    // The answer decides, not the wait.
    static_cast<void>(QTest::qWaitFor([&client] { return client.state() == QLocalSocket::UnconnectedState; }, WaitMs));
    return client.readAll() == "OK\n";
}

// Same-user clients that take every descriptor left: accepting pauses and goes on once there
// are descriptors again, so later copies still reach the running one.
void TestSingleInstance::floodAtTheDescriptorLimit()
{
    const QString title = QStringLiteral("Purlnote");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir));
    SingleInstance first;
    QVERIFY(first.tryBecomeFirst(title));
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    const QString path = SingleInstance::socketPath(m_runtimeDir, title);
    {
        // Leaves room for about 40 more descriptors, which the clients and the server's accepted
        // sockets have to share.
        const DescriptorLimit few(openDescriptors() + 40);
        // Queued faster than they are taken, until this process has no descriptor left for
        // the server's accept.
        std::vector<SocketFd> flood;
        for (int i = 0; i < 1000; ++i) {
            // The deadline of zero means that a connection which cannot be made at once ends the
            // loop. No events run in here, so the server accepts nothing yet.
            UnixSocket::Connection connection = UnixSocket::connectTo(path, QDeadlineTimer(0));
            if (connection.outcome != UnixSocket::Connect::Connected)
                break;
            flood.push_back(std::move(connection.socket));
        }
        // Fewer than 1000 shows that the loop was stopped by a failed connection and did not
        // simply run out.
        QVERIFY(!flood.empty() && flood.size() < 1000);
        // Lets the server try to accept while descriptors are short. At the end of the block the
        // flood is closed first and then the old limit comes back, in reverse order of
        // declaration.
        QTest::qWait(300);
    }
    // The server must not have given up its socket under the pressure, or later copies could not
    // find it.
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(activate(title));
    QTRY_COMPARE(activations.size(), 1);
}

// Clients that never send their line are held only for the opening wait, and no more of them
// than the cap: a newcomer beyond it is closed at once, and a request comes through afterwards.
void TestSingleInstance::idleClientsAreCapped()
{
    // Each connection takes two descriptors in this process, the client's and the server's, so
    // MaxPeers clients need twice that number. The factor of 4 leaves room for the newcomer and
    // the rest.
    const DescriptorLimit enough(openDescriptors() + 4 * ConversationServer::MaxPeers);
    const QString title = QStringLiteral("Purlnote");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtimeDir));
    SingleInstance first;
    QVERIFY(first.tryBecomeFirst(title));
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    const QString path = SingleInstance::socketPath(m_runtimeDir, title);
    std::vector<SocketFd> idle;
    for (std::size_t i = 0; i < ConversationServer::MaxPeers; ++i) {
        UnixSocket::Connection connection = UnixSocket::connectTo(path, QDeadlineTimer(WaitMs));
        QVERIFY(connection.outcome == UnixSocket::Connect::Connected);
        idle.push_back(std::move(connection.socket));
        // Lets the server accept as the clients come, so that they do not pile up in the socket's
        // queue.
        QCoreApplication::processEvents();
    }
    QTest::qWait(200);
    UnixSocket::Connection newcomer = UnixSocket::connectTo(path, QDeadlineTimer(WaitMs));
    QVERIFY(newcomer.outcome == UnixSocket::Connect::Connected);
    // The time allowed is half the opening wait, so a close within it comes from the cap and not
    // from the newcomer's own wait running out.
    QTRY_VERIFY_WITH_TIMEOUT(isClosed(newcomer.socket), ConversationServer::OpeningWaitMs / 2);
    // The newcomer is turned away and no place is made for it: the first and the last of the idle
    // clients are still connected.
    QVERIFY(!isClosed(idle.front()) && !isClosed(idle.back()));

    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.cbegin(), idle.cend(), isClosed), 2 * ConversationServer::OpeningWaitMs);
    // With the idle clients gone there are free places again, and the one activation counted is
    // this one.
    QVERIFY(activate(title));
    QTRY_COMPARE(activations.size(), 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
