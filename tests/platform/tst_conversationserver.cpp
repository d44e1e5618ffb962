#include "platform/ConversationFolder.h"
#include "platform/ConversationProtocol.h"
#include "platform/ConversationServer.h"
#include "platform/UnixSocket.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <poll.h>
#include <sys/socket.h>

namespace {

const QString Service = QStringLiteral("PurlTestLines");
const QString Topic = QStringLiteral("WWW_GetWindowInfo");

// "none" has no data; anything else is answered "<topic>|<item>", so the reply shows what the
// server made of the line.
std::optional<QByteArray> echo(const QString &topic, const QString &item)
{
    if (item == QLatin1String("none"))
        return std::nullopt;
    return (topic + QLatin1Char('|') + item).toUtf8();
}

QByteArray dataAnswer(const QByteArray &id, const QByteArray &item)
{
    const QByteArray text = Topic.toUtf8() + '|' + item;
    return "DATA " + id + ' ' + QByteArray::number(text.size()) + '\n' + text;
}

} // namespace

// How the server answers lines at the edges of the wire format, as a raw client sends them.
class TestConversationServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rawLines_data();
    void rawLines();
    void answersPiledUpInOneReadAreCapped();

private:
    QTemporaryDir m_dir;
};

void TestConversationServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(m_dir.path()));
}

void TestConversationServer::rawLines_data()
{
    QTest::addColumn<QByteArrayList>("chunks"); // written one after another, with a pause between
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("closes");

    const QByteArray open = "CONNECT " + Topic.toUtf8() + '\n';
    const QByteArray longestItem(ConversationProtocol::MaxRequestLineBytes - qsizetype(sizeof "REQUEST 1  CF_TEXT") + 1,
                                 'i');

    QTest::newRow("topic in other case is the served one")
        << QByteArrayList{"CONNECT www_getwindowinfo\nREQUEST 1 -1 CF_TEXT\n"} << "OK\n" + dataAnswer("1", "-1")
        << false;
    QTest::newRow("empty topic") << QByteArrayList{"CONNECT \n"} << QByteArray("NO\n") << true;
    QTest::newRow("item with blanks") << QByteArrayList{open + "REQUEST 2 a  b CF_TEXT\n"}
                                      << "OK\n" + dataAnswer("2", "a  b") << false;
    QTest::newRow("largest id echoed") << QByteArrayList{open + "REQUEST 9999999999999999999 none CF_TEXT\n"}
                                       << QByteArray("OK\nNO 9999999999999999999\n") << false;
    QTest::newRow("carriage return belongs to the format")
        << QByteArrayList{open + "REQUEST 3 -1 CF_TEXT\r\n"} << QByteArray("OK\nNO 3\n") << false;
    QTest::newRow("lines split across writes")
        << QByteArrayList{"CONN", "ECT " + Topic.toUtf8() + "\nREQUEST 4 -", "1 CF_TEXT", "\nREQUEST 5 none CF_TEXT\n"}
        << "OK\n" + dataAnswer("4", "-1") + "NO 5\n" << false;
    QTest::newRow("longest line") << QByteArrayList{open + "REQUEST 1 " + longestItem + " CF_TEXT\n"}
                                  << "OK\n" + dataAnswer("1", longestItem) << false;
    QTest::newRow("a line too long after an answer")
        << QByteArrayList{open + "REQUEST 1 none CF_TEXT\nREQUEST 2 " + longestItem + "i CF_TEXT\n"}
        << QByteArray("OK\nNO 1\n") << true;
    QTest::newRow("empty item after an answer")
        << QByteArrayList{open + "REQUEST 1 none CF_TEXT\nREQUEST 2  CF_TEXT\nREQUEST 3 none CF_TEXT\n"}
        << QByteArray("OK\nNO 1\n") << true;
    QTest::newRow("leading zero") << QByteArrayList{open + "REQUEST 01 -1 CF_TEXT\n"} << QByteArray("OK\n") << true;
    QTest::newRow("empty line") << QByteArrayList{open + "\n"} << QByteArray("OK\n") << true;
}

void TestConversationServer::rawLines()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, answer);
    QFETCH(bool, closes);

    ConversationServer server(Service, {Topic});
    server.setRequestHandler(echo);
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    UnixSocket::Connection peer = UnixSocket::connectTo(ConversationFolder::socketPath(Service), QDeadlineTimer(5000));
    QCOMPARE(peer.outcome, UnixSocket::Connect::Connected);
    const int fd = peer.socket.get();

    for (QByteArray chunk : chunks) {
        QCOMPARE(UnixSocket::sendAll(fd, chunk, QDeadlineTimer(5000)), UnixSocket::Sent::All);
        QTest::qWait(20);
    }
    QByteArray got;
    UnixSocket::Read read = UnixSocket::Read::Nothing;
    while (got.size() < answer.size() && UnixSocket::waitFor(fd, POLLIN, QDeadlineTimer(5000))
           && (read = UnixSocket::readSome(fd, got, 65536)) != UnixSocket::Read::Closed) {
    }
    QCOMPARE(got, answer);
    // Closed, or still open with nothing more to say.
    if (read != UnixSocket::Read::Closed && UnixSocket::waitFor(fd, POLLIN, QDeadlineTimer(closes ? 5000 : 100)))
        read = UnixSocket::readSome(fd, got, 65536);
    QCOMPARE(read == UnixSocket::Read::Closed, closes);
    QCOMPARE(got, answer);
}

// A client that sends many requests in one write and reads nothing is cut off once the answers
// waiting for it pass the cap, within that one read: the rest of its requests are not answered
// (each answer here is of the largest size, so answering them all would hold tens of MB).
void TestConversationServer::answersPiledUpInOneReadAreCapped()
{
    constexpr int Requests = 40;
    std::atomic<int> answered = 0;
    ConversationServer server(Service, {Topic});
    server.setRequestHandler([&answered](const QString &, const QString &) -> std::optional<QByteArray> {
        ++answered;
        return QByteArray(ConversationProtocol::MaxReplyBytes, 'x');
    });
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    UnixSocket::Connection peer = UnixSocket::connectTo(ConversationFolder::socketPath(Service), QDeadlineTimer(5000));
    QCOMPARE(peer.outcome, UnixSocket::Connect::Connected);
    const int fd = peer.socket.get();

    QByteArray lines = "CONNECT " + Topic.toUtf8() + '\n';
    for (int i = 1; i <= Requests; ++i)
        lines += "REQUEST " + QByteArray::number(i) + " -1 CF_TEXT\n";
    QVERIFY(lines.size() < 64 * 1024); // one read of the server's
    QCOMPARE(UnixSocket::sendAll(fd, lines, QDeadlineTimer(5000)), UnixSocket::Sent::All);

    // Cut off: what it sent before is read to the end, then the socket is closed.
    QByteArray got;
    UnixSocket::Read read = UnixSocket::Read::Nothing;
    while (UnixSocket::waitFor(fd, POLLIN, QDeadlineTimer(5000))
           && (read = UnixSocket::readSome(fd, got, 1 << 20)) != UnixSocket::Read::Closed) {
    }
    QCOMPARE(read, UnixSocket::Read::Closed);
    // The answer that passed the cap and those the socket's buffer took, no more.
    QVERIFY2(answered.load() <= 4, qPrintable(QString::number(answered.load())));
}

QTEST_GUILESS_MAIN(TestConversationServer)
#include "tst_conversationserver.moc"
