/*
 * Follows a tab's address and title from the byte stream to the client that asks for them.
 * Length-prefixed frames are cut out of arriving chunks, the JSON of a message becomes a report or
 * is refused, the report is laid out as reply bytes, and the service hands those bytes out when
 * topic and item fit. The stages are tested apart, mostly from data tables, so a failing row
 * points at one stage and one input. The last test joins the reply layout, the service and a
 * client on a second thread, while the report keeps changing.
 */
#include "bridge/NativeMessageFramer.h"
#include "bridge/TabReport.h"
#include "bridge/WindowInfoService.h"
#include "platform/ConversationClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Built by hand rather than with NativeMessageFramer::encode, so the two check each other.
QByteArray frame(const QByteArray &payload, quint32 length)
{
    // The length is written in the machine's own byte order ahead of the payload: 39 bytes of
    // payload give a 43-byte frame. The array can start uninitialized because memcpy fills all
    // four bytes.
    QByteArray bytes(sizeof length, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + payload;
}

// Announces the payload's true size. The form with a separate length lets a test announce bytes
// that it never sends.
QByteArray frame(const QByteArray &payload)
{
    return frame(payload, quint32(payload.size()));
}

const QByteArray First = QByteArrayLiteral("{\"url\":\"http://a.example/\",\"title\":\"A\"}");
// Has no title on purpose, so it also serves as the missing-title case of the parser.
const QByteArray Second = QByteArrayLiteral("{\"url\":\"http://b.example/\"}");

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name without that ending, which then runs once per row.
class TestNativeMessaging : public QObject
{
    Q_OBJECT

private slots:
    void framing_data();
    void framing();
    void framingByteByByte();
    void encodeRoundTrip();
    void report_data();
    void report();
    void replyLayout_data();
    void replyLayout();
    void answer();
    void reportSwapsWhileServing();
};

void TestNativeMessaging::framing_data()
{
    // The chunks of a row go into the same framer in turn, and messages is what all of them
    // together must yield.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("messages");
    // An oversize frame counts as dropped once its length is read, not once its body has passed:
    // the last row sends three of 4294967295 announced bytes and already expects 1, with the
    // framer not idle.
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("idle");

    const QByteArray one = frame(First);
    const QByteArray big(int(NativeMessageFramer::MaxMessageBytes) + 1, 'x');
    // Two quotes around MaxMessageBytes - 2 letters make exactly the largest size still accepted;
    // big above is one byte longer.
    const QByteArray limit = '"' + QByteArray(int(NativeMessageFramer::MaxMessageBytes) - 2, 'y') + '"';

    QTest::newRow("one frame") << QList<QByteArray>{one} << QList<QByteArray>{First} << 0 << true;
    // Two of the four length bytes arrive alone, so the framer cannot know the size yet and has to
    // keep them.
    QTest::newRow("split in the header") << QList<QByteArray>{one.left(2), one.mid(2)} << QList<QByteArray>{First} << 0
                                         << true;
    // Of the 43 bytes the first chunk brings the header and 6 body bytes, the next one 5 more and
    // the last the remaining 28.
    QTest::newRow("split in the body") << QList<QByteArray>{one.left(10), one.mid(10, 5), one.mid(15)}
                                       << QList<QByteArray>{First} << 0 << true;
    QTest::newRow("two frames in one chunk") << QList<QByteArray>{one + frame(Second)}
                                             << QList<QByteArray>{First, Second} << 0 << true;
    // Seven bytes of the second frame are its header and three body bytes; they must outlive the
    // removal of the first message from the buffer.
    QTest::newRow("second frame split across chunks")
        << QList<QByteArray>{one + frame(Second).left(7), frame(Second).mid(7)} << QList<QByteArray>{First, Second} << 0
        << true;
    QTest::newRow("incomplete frame is held") << QList<QByteArray>{one.left(one.size() - 1)} << QList<QByteArray>{}
                                              << 0 << false;
    // A length of zero is a complete message with an empty body, not something to skip. The parser
    // is the one that refuses it, in the row "empty message".
    QTest::newRow("zero length") << QList<QByteArray>{frame(QByteArray()) + one}
                                 << QList<QByteArray>{QByteArray(), First} << 0 << true;
    QTest::newRow("exactly the limit") << QList<QByteArray>{frame(limit)} << QList<QByteArray>{limit} << 0 << true;
    // The skipped body has to be counted to its exact end, or the next header would be read from
    // the wrong place.
    QTest::newRow("oversize dropped, next read") << QList<QByteArray>{frame(big) + one} << QList<QByteArray>{First}
                                                 << 1 << true;
    const QByteArray oversize = frame(big);
    // The first cut falls inside the header and the next inside the body, and the last part of the
    // body shares a chunk with the start of a good frame. The count of bytes left to skip must
    // carry over between calls.
    QTest::newRow("oversize dropped across chunks")
        << QList<QByteArray>{oversize.left(3), oversize.mid(3, 40000), oversize.mid(40003) + one.left(5), one.mid(5)}
        << QList<QByteArray>{First} << 1 << true;
    // A huge announced length must not make the framer allocate it.
    QTest::newRow("announced 4 GiB, partly sent") << QList<QByteArray>{frame("abc", 0xffffffffu)}
                                                  << QList<QByteArray>{} << 1 << false;
}

void TestNativeMessaging::framing()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(int, dropped);
    QFETCH(bool, idle);

    NativeMessageFramer framer;
    QList<QByteArray> got;
    for (const QByteArray &chunk : chunks)
        got += framer.feed(chunk);
    QCOMPARE(got, messages);
    QCOMPARE(framer.droppedCount(), dropped);
    QCOMPARE(framer.isIdle(), idle);
}

// With one byte per call, every place in the header, the body and the skipped body is also a chunk
// boundary, which the chosen cuts of the table cannot cover.
void TestNativeMessaging::framingByteByByte()
{
    const QByteArray stream = frame(First) + frame(QByteArray(int(NativeMessageFramer::MaxMessageBytes) + 10, 'z'))
        + frame(Second);
    NativeMessageFramer framer;
    QList<QByteArray> got;
    for (const char c : stream)
        got += framer.feed(QByteArray(1, c));
    // The outer parentheses keep the macro from taking the comma inside the braces as the end of
    // its first argument.
    QCOMPARE(got, (QList<QByteArray>{First, Second}));
    QCOMPARE(framer.droppedCount(), 1);
}

// Compares with the hand-built frame as well as feeding the result back: a round trip alone would
// also pass if both sides shared the same wrong layout.
void TestNativeMessaging::encodeRoundTrip()
{
    QCOMPARE(NativeMessageFramer::encode(First), frame(First));
    NativeMessageFramer framer;
    QCOMPARE(framer.feed(NativeMessageFramer::encode(Second)), QList<QByteArray>{Second});
}

void TestNativeMessaging::report_data()
{
    // For rows with valid false, url and title are only fillers that report() does not compare.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");

    QTest::newRow("url and title") << First << true << "http://a.example/" << "A";
    QTest::newRow("no title") << Second << true << "http://b.example/" << "";
    // A title of the wrong type counts as no title, while a url of the wrong type, in the rows
    // below, refuses the whole report.
    QTest::newRow("title not text") << QByteArray("{\"url\":\"http://c/\",\"title\":7}") << true << "http://c/" << "";
    QTest::newRow("unicode") << QByteArray("{\"url\":\"http://d/\\u00e9\",\"title\":\"\\u65e5\\u672c\"}") << true
                             << QString::fromUtf8("http://d/\xc3\xa9") << QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac");
    QTest::newRow("empty message") << QByteArray() << false << "" << "";
    QTest::newRow("invalid JSON") << QByteArray("{\"url\":\"http://a/\"") << false << "" << "";
    QTest::newRow("not an object") << QByteArray("[\"http://a/\"]") << false << "" << "";
    QTest::newRow("bare string") << QByteArray("\"http://a/\"") << false << "" << "";
    QTest::newRow("missing url") << QByteArray("{\"title\":\"A\"}") << false << "" << "";
    QTest::newRow("url is a number") << QByteArray("{\"url\":12,\"title\":\"A\"}") << false << "" << "";
    QTest::newRow("url is null") << QByteArray("{\"url\":null}") << false << "" << "";
    QTest::newRow("url is an object") << QByteArray("{\"url\":{\"href\":\"http://a/\"}}") << false << "" << "";
    // Not JSON, though a lenient parser takes them: raw control characters inside a string,
    // bytes that are not UTF-8, something after the object.
    QTest::newRow("raw zero byte") << QByteArrayLiteral("{\"url\":\"http://bad/\0\"}") << false << "" << "";
    // A single backslash in the source puts the control byte itself into the message; rows with a
    // doubled one send a JSON escape instead.
    QTest::newRow("raw line break") << QByteArray("{\"url\":\"http://a/\",\"title\":\"a\nb\"}") << false << "" << "";
    QTest::newRow("raw tab") << QByteArray("{\"url\":\"http://a/\tb\"}") << false << "" << "";
    QTest::newRow("raw escape") << QByteArray("{\"url\":\"http://a/\x1b[0m\"}") << false << "" << "";
    QTest::newRow("not UTF-8") << QByteArray("{\"url\":\"http://a/\xff\xfe\"}") << false << "" << "";
    // c0 af would decode to the slash, 0x2f, which UTF-8 allows only as a single byte.
    QTest::newRow("overlong UTF-8") << QByteArray("{\"url\":\"http://a/\xc0\xaf\"}") << false << "" << "";
    // Escapes JSON has not, or one that stands for half a character.
    QTest::newRow("unknown escape q") << QByteArray("{\"url\":\"http://a/\\q\"}") << false << "" << "";
    // Wrong syntax in the title refuses the report, unlike a well-formed title of the wrong type.
    QTest::newRow("unknown escape h in title") << QByteArray("{\"url\":\"http://a/\",\"title\":\"\\h\"}") << false
                                               << "" << "";
    QTest::newRow("unknown escape in a key") << QByteArray("{\"url\":\"http://a/\",\"t\\itle\":\"x\"}") << false << "" << "";
    QTest::newRow("escaped single quote") << QByteArray("{\"url\":\"http://a/\\'\"}") << false << "" << "";
    QTest::newRow("backslash before a byte not UTF-8") << QByteArray("{\"url\":\"http://a/\\\xff\"}") << false << ""
                                                       << "";
    // The message ends right after the backslash, so a check that looks at the following byte must
    // first see that there is one.
    QTest::newRow("backslash at the end") << QByteArray("{\"url\":\"http://a/\\") << false << "" << "";
    QTest::newRow("short unicode escape") << QByteArray("{\"url\":\"http://a/\\u12\"}") << false << "" << "";
    // A code from d800 to dbff is half a character and needs one from dc00 to dfff right after it.
    // This row and the next send either half alone.
    QTest::newRow("lone high surrogate") << QByteArray("{\"url\":\"http://a/\\ud800\"}") << false << "" << "";
    QTest::newRow("lone low surrogate") << QByteArray("{\"url\":\"http://a/\\udc00\"}") << false << "" << "";
    QTest::newRow("high surrogate before a letter") << QByteArray("{\"url\":\"http://a/\\uD83Dx\"}") << false << ""
                                                    << "";
    QTest::newRow("high surrogate before another escape")
        << QByteArray("{\"url\":\"http://a/\\ud800\\u0041\"}") << false << "" << "";
    QTest::newRow("two high surrogates") << QByteArray("{\"url\":\"http://a/\\ud800\\ud800\"}") << false << ""
                                         << "";
    // ed a0 80 follows the three-byte pattern and would give U+D800, which UTF-8 may not encode.
    QTest::newRow("raw surrogate in UTF-8") << QByteArray("{\"url\":\"http://a/\xed\xa0\x80\"}") << false << ""
                                            << "";
    QTest::newRow("garbage after") << QByteArray("{\"url\":\"http://a/\"} x") << false << "" << "";
    // Valid JSON, but no address or title holds control characters.
    QTest::newRow("escaped zero in url") << QByteArray("{\"url\":\"http://a/\\u0000\"}") << false << "" << "";
    QTest::newRow("escaped line break in title") << QByteArray("{\"url\":\"http://a/\",\"title\":\"a\\nb\"}")
                                                 << false << "" << "";
    // U+007F and U+0085 lie above the space character, so a test for codes below 0x20 alone would
    // let both through.
    QTest::newRow("escaped delete") << QByteArray("{\"url\":\"http://a/\\u007f\"}") << false << "" << "";
    QTest::newRow("escaped C1 control") << QByteArray("{\"url\":\"http://a/\\u0085\"}") << false << "" << "";
    // Still fine: white space between tokens, escaped quotes and slashes, other languages.
    QTest::newRow("white space between tokens") << QByteArray("\t{ \"url\" :\r\n\"http://a/\" }\n") << true
                                                << "http://a/" << "";
    QTest::newRow("escapes") << QByteArray("{\"url\":\"http:\\/\\/a\\/\",\"title\":\"say \\\"hi\\\" \\\\ \\u00e9\"}")
                             << true << "http://a/" << QString::fromUtf8("say \"hi\" \\ \xc3\xa9");
    // The halves join as 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600, which is f0 9f 98 80 in UTF-8.
    // The hex digits come in both cases.
    QTest::newRow("surrogate pair") << QByteArray("{\"url\":\"http://a/\",\"title\":\"\\ud83d\\uDE00\"}")
                                    << true << "http://a/" << QString::fromUtf8("\xf0\x9f\x98\x80");
    // A leading U+FEFF is a character of the text, raw or escaped, after an escape or alone.
    const QString mark(QChar(0xFEFF));
    // A decoder that takes ef bb bf at the start of a text for a byte order mark would lose it, so
    // the expected texts put the character in front explicitly.
    QTest::newRow("leading U+FEFF") << QByteArray("{\"url\":\"\xEF\xBB\xBFhttp://a/\",\"title\":\"\xEF\xBB\xBFT\"}")
                                    << true << mark + "http://a/" << mark + "T";
    QTest::newRow("U+FEFF alone") << QByteArray("{\"url\":\"\xEF\xBB\xBF\",\"title\":\"\\ufeff\"}") << true << mark
                                  << mark;
    // The url decodes to three characters: a, a quote and a backslash. A scan that misjudges the
    // escaped quote or backslash would look for the title in the wrong place.
    QTest::newRow("U+FEFF after an escaped quote and backslash")
        << QByteArray("{\"url\":\"a\\\"\\\\\",\"title\":\"\xEF\xBB\xBFt\"}") << true << "a\"\\" << mark + "t";
    QTest::newRow("raw UTF-8") << QByteArray("{\"url\":\"http://a/\",\"title\":\"\xe6\x97\xa5 \xf0\x9f\x98\x80\"}") << true
                               << "http://a/" << QString::fromUtf8("\xe6\x97\xa5 \xf0\x9f\x98\x80");
}

void TestNativeMessaging::report()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, valid);
    QFETCH(QString, url);
    QFETCH(QString, title);

    const std::optional<TabReport> report = TabReport::fromJson(message);
    QCOMPARE(report.has_value(), valid);
    // A refused message leaves the optional empty, so there is no report to look into.
    if (valid) {
        QCOMPARE(report->url, url);
        QCOMPARE(report->title, title);
    }
}

void TestNativeMessaging::replyLayout_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("plain") << "http://a.example/x" << "Page A" << QByteArray("\"http://a.example/x\",\"Page A\"");
    QTest::newRow("empty title") << "http://a/" << "" << QByteArray("\"http://a/\",\"\"");
    // The quotes and the comma stay when a part is empty, so the layout keeps its two fields.
    QTest::newRow("empty url") << "" << "T" << QByteArray("\"\",\"T\"");
    // Passed on as they stand: the watcher's own rule decides what a comma in the address means.
    QTest::newRow("comma and quote") << "http://a/p,q" << "say \"hi\"" << QByteArray("\"http://a/p,q\",\"say \"hi\"\"");
    QTest::newRow("UTF-8") << QString::fromUtf8("http://a/\xc3\xa9") << QString::fromUtf8("\xe2\x82\xac")
                           << QByteArray("\"http://a/\xc3\xa9\",\"\xe2\x82\xac\"");
}

void TestNativeMessaging::replyLayout()
{
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QByteArray, reply);
    QCOMPARE((TabReport{url, title}.windowInfoReply()), reply);
}

void TestNativeMessaging::answer()
{
    const QString topic = QStringLiteral("WWW_GetWindowInfo");
    const QString item = QStringLiteral("-1");
    const TabReport tab{QStringLiteral("http://a/"), QStringLiteral("A")};

    // Without a report there is no answer at all, whereas the empty byte array further down is an
    // answer of zero bytes. The optional keeps the two apart.
    QCOMPARE(WindowInfoService::answer(std::nullopt, topic, item), std::nullopt);
    const std::optional<QByteArray> reply = tab.windowInfoReply();
    QCOMPARE(WindowInfoService::answer(reply, topic, item), reply);
    QCOMPARE(WindowInfoService::answer(QByteArray(), topic, item), std::optional<QByteArray>(QByteArray()));
    // Topic and item must both fit: each of the last two checks changes just one of them and
    // expects no answer.
    QCOMPARE(WindowInfoService::answer(reply, topic, QStringLiteral("0")), std::nullopt);
    QCOMPARE(WindowInfoService::answer(reply, QStringLiteral("Other"), item), std::nullopt);
}

// Reports change on this thread while the server answers on its own: each answer is one
// whole report, never a mix or a freed one.
void TestNativeMessaging::reportSwapsWhileServing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Set before the service and the client exist, with a path inside a directory that belongs to
    // this run.
    qputenv("PURLNOTE_DDE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("dde"))));
    const TabReport shortTab{QStringLiteral("http://a/"), QStringLiteral("A")};
    // The 4000-letter title makes the two replies differ widely in length and content, so a reply
    // mixed from both would equal neither.
    const TabReport longTab{QStringLiteral("http://b.example/long"), QString(4000, QLatin1Char('b'))};
    const QByteArray replies[] = {shortTab.windowInfoReply(), longTab.windowInfoReply()};

    WindowInfoService service(QStringLiteral("PurlTestSwap"));
    // A report is in place before the service starts, so even the first request has one to be
    // answered with.
    service.setReport(shortTab);
    service.start();
    QVERIFY(service.isServing());

    constexpr int Requests = 3000;
    // Both threads use this flag while running, hence the atomic. The two plain counters are
    // written by the client and read here only after join.
    std::atomic<bool> done{false};
    int whole = 0;
    int sawLong = 0;
    std::thread client([&] {
        ConversationClient conversation;
        // If opening fails, done is still set, so the loop below ends and the count of whole
        // replies fails the test instead of hanging it.
        if (conversation.open(QStringLiteral("PurlTestSwap"), QStringLiteral("WWW_GetWindowInfo"))) {
            for (int i = 0; i < Requests; ++i) {
                const auto reply = conversation.request(QStringLiteral("-1"));
                whole += reply == replies[0] || reply == replies[1];
                sawLong += reply == replies[1];
            }
        }
        done = true;
    });
    int swaps = 0;
    while (!done) {
        // Starts with the long report, as the short one is already set, and then alternates.
        service.setReport(swaps++ % 2 ? shortTab : longTab);
        std::this_thread::yield();
    }
    // Must come before the checks: they return on failure, and destroying a thread that is still
    // joinable ends the program.
    client.join();
    QCOMPARE(whole, Requests);
    // Seeing the long reply sometimes but not every time shows that the report really changed
    // between requests.
    QVERIFY(sawLong > 0 && sawLong < Requests);
    QVERIFY(swaps > 1);
}

QTEST_GUILESS_MAIN(TestNativeMessaging)
#include "tst_nativemessaging.moc"
