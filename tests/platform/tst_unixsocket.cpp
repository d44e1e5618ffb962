/*
 * Checks the non-blocking Unix socket helpers: building an address, connecting under a deadline,
 * and moving bytes between a descriptor and a QByteArray. The connect tests make real socket files
 * in one temporary folder that lives for the whole run, so each picks a file name of its own. The
 * transfer tests create a fresh connected pair and play the far end themselves, which lets them
 * decide when it reads, stays idle or closes. They check the buffer as well as the returned
 * outcome.
 */
#include "platform/UnixSocket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/socket.h>

Q_DECLARE_METATYPE(UnixSocket::Connect)

namespace {

// A connected pair of non-blocking stream sockets: [0] ours, [1] the far end.
struct SocketPair
{
    SocketPair()
    {
        int fds[2] = {-1, -1};
        // On failure both descriptors stay unset, which is why each test checks ours first.
        // Without SOCK_NONBLOCK the last read in drain() could wait forever instead of reporting
        // that nothing is left.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) == 0) {
            ours.reset(fds[0]);
            far.reset(fds[1]);
        }
    }
    SocketFd ours;
    SocketFd far;
};

// Everything waiting on `fd` now.
QByteArray drain(int fd)
{
    QByteArray all;
    while (UnixSocket::readSome(fd, all, 65536) == UnixSocket::Read::Bytes) {
    }
    return all;
}

} // namespace

// The socket set-up, send and read both ends of a conversation share.
class TestUnixSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addressFitsTheSocketPath();
    void connectOutcomes_data();
    void connectOutcomes();
    void connectWaitsOutAFullBacklog();
    void sendAllStopsAtAFullSocket();
    void sendAllWaitsUntilItsDeadline();
    void sendToAClosedPeerFails();
    void readSomeAppends();

private:
    QTemporaryDir m_dir;
};

void TestUnixSocket::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestUnixSocket::addressFitsTheSocketPath()
{
    const qsizetype room = qsizetype(sizeof(sockaddr_un::sun_path));
    // On Linux sun_path has 108 bytes, so this is a slash and 106 letters: 107 bytes, with one
    // left for the terminating zero.
    const QString longest = QLatin1Char('/') + QString(room - 2, QLatin1Char('a'));
    const std::optional<sockaddr_un> fits = UnixSocket::address(longest);
    QVERIFY(fits);
    QCOMPARE(fits->sun_family, sa_family_t(AF_UNIX));
    QCOMPARE(QByteArray(fits->sun_path), QFile::encodeName(longest));
    // The last byte is the end of the string.
    QVERIFY(!UnixSocket::address(longest + QLatin1Char('a')));
}

void TestUnixSocket::connectOutcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<UnixSocket::Connect>("outcome");

    QTest::newRow("listening") << "listening" << UnixSocket::Connect::Connected;
    QTest::newRow("no file") << "none" << UnixSocket::Connect::Absent;
    // The file exists but its listener is gone, which counts the same as no file at all.
    QTest::newRow("stale socket") << "stale" << UnixSocket::Connect::Absent;
    QTest::newRow("plain file") << "file" << UnixSocket::Connect::Absent;
    QTest::newRow("path too long") << "long" << UnixSocket::Connect::Absent;
    QTest::newRow("a file as folder") << "notdir" << UnixSocket::Connect::Refused;
}

void TestUnixSocket::connectOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(UnixSocket::Connect, outcome);

    QString path = m_dir.filePath(kind);
    // Declared outside the branches so that the listener is still open when connectTo() runs.
    SocketFd server;
    if (kind == QLatin1String("listening") || kind == QLatin1String("stale")) {
        server = UnixSocket::create();
        QVERIFY(server.isValid());
        QVERIFY(UnixSocket::listenAt(server.get(), *UnixSocket::address(path)));
        if (kind == QLatin1String("stale"))
            server.reset(); // the file stays, nobody listens on it
    } else if (kind == QLatin1String("file") || kind == QLatin1String("notdir")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("notdir"))
            path += QStringLiteral("/socket");
    } else if (kind == QLatin1String("long")) {
        // The file name alone fills sun_path, so the path is too long whatever the temporary
        // folder is called.
        path = m_dir.filePath(QString(int(sizeof(sockaddr_un::sun_path)), QLatin1Char('a')));
    }

    const UnixSocket::Connection connection = UnixSocket::connectTo(path, QDeadlineTimer(1000));
    QCOMPARE(connection.outcome, outcome);
    QCOMPARE(connection.socket.isValid(), outcome == UnixSocket::Connect::Connected);
}

void TestUnixSocket::connectWaitsOutAFullBacklog()
{
    const QString path = m_dir.filePath(QStringLiteral("backlog"));
    SocketFd server = UnixSocket::create();
    QVERIFY(server.isValid());
    const sockaddr_un address = *UnixSocket::address(path);
    QVERIFY(::bind(server.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0);
    // A backlog of 0 still lets Linux queue a connection, so the loop below fills the queue before
    // the real attempts start.
    QVERIFY(::listen(server.get(), 0) == 0);
    std::vector<SocketFd> queued;
    for (;;) {
        SocketFd client = UnixSocket::create();
        if (::connect(client.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            // EAGAIN is how Linux tells a non-blocking Unix client that the queue is full; any
            // other error fails the test.
            QCOMPARE(errno, EAGAIN);
            break;
        }
        queued.push_back(std::move(client));
        QVERIFY(queued.size() < 100);
    }

    // Nobody takes one: the attempt gives up at its deadline, without saying nobody listens.
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(UnixSocket::connectTo(path, QDeadlineTimer(100)).outcome, UnixSocket::Connect::Refused);
    QVERIFY(waited.elapsed() >= 100);

    // The server takes one meanwhile: the attempt gets in.
    std::thread accepting([&] {
        // Gives the attempt below time to meet the full queue. The accept then takes the oldest
        // queued client, not the new one, and so frees a place for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pollfd entry {server.get(), POLLIN, 0};
        ::poll(&entry, 1, 1000);
        ::close(::accept(server.get(), nullptr, nullptr));
    });
    const UnixSocket::Connection connection = UnixSocket::connectTo(path, QDeadlineTimer(5000));
    // Joined before the comparison: a failed QCOMPARE returns at once, and destroying a thread
    // that is still joinable ends the program.
    accepting.join();
    QCOMPARE(connection.outcome, UnixSocket::Connect::Connected);
}

void TestUnixSocket::sendAllStopsAtAFullSocket()
{
    SocketPair pair;
    QVERIFY(pair.ours.isValid());
    QByteArray line("REQUEST 1 -1 CF_TEXT\n");
    line.reserve(1024);
    QCOMPARE(UnixSocket::sendAll(pair.ours.get(), line), UnixSocket::Sent::All);
    QVERIFY(line.isEmpty());
    QVERIFY(line.capacity() >= 1024); // its room stays for the next line
    QCOMPARE(drain(pair.far.get()), QByteArray("REQUEST 1 -1 CF_TEXT\n"));

    // More than the socket holds: what it took is gone from the front, the rest is kept in order.
    QByteArray bytes(16 * 1024 * 1024, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 as a char. Data shifted by 256 bytes therefore shows up.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    QByteArray pending = bytes;
    // Nobody reads meanwhile and no deadline is passed, so the call returns once the socket is
    // full.
    QCOMPARE(UnixSocket::sendAll(pair.ours.get(), pending), UnixSocket::Sent::Partly);
    QVERIFY(!pending.isEmpty());
    QVERIFY(pending.size() < bytes.size());
    const QByteArray taken = drain(pair.far.get());
    QCOMPARE(taken.size() + pending.size(), bytes.size());
    QVERIFY(taken + pending == bytes);
}

void TestUnixSocket::sendAllWaitsUntilItsDeadline()
{
    SocketPair pair;
    QVERIFY(pair.ours.isValid());
    // More than the socket holds at once, so sendAll() can finish only by waiting for the reader
    // to make room.
    const QByteArray bytes(8 * 1024 * 1024, 'x');
    std::atomic<qsizetype> received {0};
    std::thread reader([&] {
        QByteArray into;
        while (received < bytes.size()) {
            pollfd entry {pair.far.get(), POLLIN, 0};
            // Five quiet seconds end the reader, so join() returns even when the sender stops
            // early.
            if (::poll(&entry, 1, 5000) <= 0)
                return;
            // readSome() appends, so without this the earlier chunks would be counted again.
            into.clear();
            if (UnixSocket::readSome(pair.far.get(), into, 65536) == UnixSocket::Read::Closed)
                return;
            received += into.size();
        }
    });
    QByteArray pending = bytes;
    const UnixSocket::Sent sent = UnixSocket::sendAll(pair.ours.get(), pending, QDeadlineTimer(10000));
    reader.join();
    QCOMPARE(sent, UnixSocket::Sent::All);
    QVERIFY(pending.isEmpty());
    QCOMPARE(received.load(), bytes.size());
}

void TestUnixSocket::sendToAClosedPeerFails()
{
    SocketPair pair;
    QVERIFY(pair.ours.isValid());
    pair.far.reset();
    // A SIGPIPE would end this test program here.
    QByteArray pending("NO 1\n");
    // Failed, not Partly: with the peer gone, no waiting could make room. The unsent line stays
    // whole in the buffer.
    QCOMPARE(UnixSocket::sendAll(pair.ours.get(), pending, QDeadlineTimer(1000)), UnixSocket::Sent::Failed);
    QCOMPARE(pending, QByteArray("NO 1\n"));
}

void TestUnixSocket::readSomeAppends()
{
    SocketPair pair;
    QVERIFY(pair.ours.isValid());
    QByteArray into("kept ");
    QCOMPARE(UnixSocket::readSome(pair.ours.get(), into, 4), UnixSocket::Read::Nothing);
    QCOMPARE(into, QByteArray("kept "));
    QVERIFY(!UnixSocket::waitFor(pair.ours.get(), POLLIN, QDeadlineTimer(20)));

    QCOMPARE(::send(pair.far.get(), "OK\nNO 1\n", 8, MSG_NOSIGNAL), ssize_t(8));
    QVERIFY(UnixSocket::waitFor(pair.ours.get(), POLLIN, QDeadlineTimer(1000)));
    // The limit of 4 cuts the 8 waiting bytes after OK, the line end and N; the next read fetches
    // the other 4. A line can therefore arrive in pieces.
    QCOMPARE(UnixSocket::readSome(pair.ours.get(), into, 4), UnixSocket::Read::Bytes);
    QCOMPARE(into, QByteArray("kept OK\nN"));
    QCOMPARE(UnixSocket::readSome(pair.ours.get(), into, 64), UnixSocket::Read::Bytes);
    QCOMPARE(into, QByteArray("kept OK\nNO 1\n"));

    pair.far.reset();
    QCOMPARE(UnixSocket::readSome(pair.ours.get(), into, 64), UnixSocket::Read::Closed);
    QCOMPARE(into, QByteArray("kept OK\nNO 1\n"));
}

QTEST_GUILESS_MAIN(TestUnixSocket)
#include "tst_unixsocket.moc"
