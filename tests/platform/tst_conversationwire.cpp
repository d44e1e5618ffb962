/*
 * Feeds byte arrays to the functions that build and parse the lines of a conversation, with each
 * rule of the format tried as a table row. A slot ending in _data fills the table, and the slot of
 * the same name without the ending runs once per row and reads it through QFETCH. Openings,
 * requests and answers are also built and read back, which ties the writing side to the reading
 * side. Answers have two layers: decodeAnswer reads the first answer in a buffer, while takeAnswer
 * goes through the buffer until the awaited id is settled. Limits are tried at their value and one
 * past it.
 */
#include "platform/ConversationProtocol.h"
#include "platform/ConversationWire.h"

#include <QTest>

using namespace ConversationWire;

// QTest stores row values by meta-type, so the types used as table columns are declared to it. The
// macro has to stand at global scope, hence the fully qualified names.
Q_DECLARE_METATYPE(ConversationWire::OpeningAnswer::Kind)
Q_DECLARE_METATYPE(ConversationWire::Answer::Kind)
Q_DECLARE_METATYPE(ConversationWire::Awaited)
Q_DECLARE_METATYPE(ConversationWire::Line::Kind)

namespace {

// The size as a DATA header spells it, in decimal digits. A header with this size is accepted and
// waits for its data.
const QByteArray LargestSize = QByteArray::number(ConversationProtocol::MaxReplyBytes);
// One byte more than a reply may have, which makes the answer broken as soon as its header is
// read.
const QByteArray TooLargeSize = QByteArray::number(ConversationProtocol::MaxReplyBytes + 1);

} // namespace

// The conversation's lines as both ends build and read them, without sockets.
class TestConversationWire : public QObject
{
    Q_OBJECT

private slots:
    void openingLines_data();
    void openingLines();
    void openingAnswers_data();
    void openingAnswers();
    void requestLines_data();
    void requestLines();
    void requestsReadBackAsBuilt_data();
    void requestsReadBackAsBuilt();
    void answers_data();
    void answers();
    void answersReadBackAsBuilt_data();
    void answersReadBackAsBuilt();
    void awaitedAnswer_data();
    void awaitedAnswer();
    void lines_data();
    void lines();
};

void TestConversationWire::openingLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("opening");
    QTest::addColumn<QByteArray>("topic");

    QTest::newRow("topic") << QByteArray("CONNECT WWW_GetWindowInfo") << true << QByteArray("WWW_GetWindowInfo");
    // The topic is everything behind the first blank, so inner and trailing blanks belong to it:
    // "CONNECT a b " gives "a b ".
    QTest::newRow("topic with blanks") << QByteArray("CONNECT a b ") << true << QByteArray("a b ");
    // An empty topic is still an opening: the optional then holds an empty view, which is not the
    // same as holding nothing. Without the blank, as in the next row, the line is no opening at
    // all.
    QTest::newRow("empty topic") << QByteArray("CONNECT ") << true << QByteArray();
    QTest::newRow("no blank") << QByteArray("CONNECT") << false << QByteArray();
    QTest::newRow("word in lower case") << QByteArray("connect x") << false << QByteArray();
    QTest::newRow("blank first") << QByteArray(" CONNECT x") << false << QByteArray();
    QTest::newRow("a request first") << QByteArray("REQUEST 1 -1 CF_TEXT") << false << QByteArray();
    QTest::newRow("empty") << QByteArray() << false << QByteArray();
}

void TestConversationWire::openingLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, opening);
    QFETCH(QByteArray, topic);

    // The result is a view that owns no bytes, so line must stay alive and unchanged while parsed
    // is in use.
    const std::optional<QByteArrayView> parsed = parseOpening(line);
    QCOMPARE(parsed.has_value(), opening);
    if (opening) {
        QCOMPARE(parsed->toByteArray(), topic);
        // What the client builds for the topic is this line and its end.
        QByteArray built;
        appendOpening(built, topic);
        QCOMPARE(built, line + '\n');
    }
}

void TestConversationWire::openingAnswers_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<OpeningAnswer::Kind>("kind");
    QTest::addColumn<qsizetype>("consumed");

    using Kind = OpeningAnswer::Kind;
    QByteArray ok;
    appendOpeningAnswer(ok, true);
    QByteArray no;
    appendOpeningAnswer(no, false);
    // The count includes the line end: 'O', 'K' and the newline make 3. A refusal and an answer
    // still coming consume nothing.
    QTest::newRow("built OK") << ok << Kind::Accepted << qsizetype(3);
    QTest::newRow("built NO") << no << Kind::Refused << qsizetype(0);
    // Whatever follows the line end is left for decodeAnswer: of these eight bytes only three are
    // consumed.
    QTest::newRow("OK and an answer behind it") << QByteArray("OK\nNO 1\n") << Kind::Accepted << qsizetype(3);
    QTest::newRow("OK without its end yet") << QByteArray("OK") << Kind::Incomplete << qsizetype(0);
    QTest::newRow("nothing yet") << QByteArray() << Kind::Incomplete << qsizetype(0);
    // The line has to be exactly OK. A carriage return, a blank or another case turns it into a
    // refusal, just as NO does.
    QTest::newRow("OK with a carriage return") << QByteArray("OK\r\n") << Kind::Refused << qsizetype(0);
    QTest::newRow("OK with a blank") << QByteArray("OK \n") << Kind::Refused << qsizetype(0);
    QTest::newRow("lower case") << QByteArray("ok\n") << Kind::Refused << qsizetype(0);
    QTest::newRow("empty line") << QByteArray("\n") << Kind::Refused << qsizetype(0);
    // A run of 'O' can no longer become OK, yet up to the limit the decoder still waits for the
    // line end. One byte past the limit it refuses, so an endless line is not waited for.
    QTest::newRow("longest line that may still come")
        << QByteArray(ConversationProtocol::MaxAnswerHeaderBytes, 'O') << Kind::Incomplete << qsizetype(0);
    QTest::newRow("longer than any answer line")
        << QByteArray(ConversationProtocol::MaxAnswerHeaderBytes + 1, 'O') << Kind::Refused << qsizetype(0);
}

void TestConversationWire::openingAnswers()
{
    QFETCH(QByteArray, received);
    QFETCH(OpeningAnswer::Kind, kind);
    QFETCH(qsizetype, consumed);

    const OpeningAnswer answer = decodeOpeningAnswer(received);
    QCOMPARE(answer.kind, kind);
    QCOMPARE(answer.consumed, consumed);
}

void TestConversationWire::requestLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<bool>("textFormat");

    QTest::newRow("the watcher's") << QByteArray("REQUEST 7 -1 CF_TEXT") << true << quint64(7) << QByteArray("-1") << true;
    // The line is split at the blank behind the id and at its last blank, and the item is what
    // lies between. Here that gives id 1, the item "a  b" with both its blanks, and the format
    // CF_TEXT.
    QTest::newRow("item with blanks") << QByteArray("REQUEST 1 a  b CF_TEXT") << true << quint64(1) << QByteArray("a  b")
                                      << true;
    QTest::newRow("id 0") << QByteArray("REQUEST 0 x CF_TEXT") << true << quint64(0) << QByteArray("x") << true;
    // Nineteen digits are the most an id may have. Any such number fits a quint64, whose largest
    // value, 18446744073709551615, has twenty digits. The twenty-digit 10000000000000000000 would
    // fit as well, but is refused below for its length.
    QTest::newRow("largest id") << QByteArray("REQUEST 9999999999999999999 x CF_TEXT") << true
                                << quint64(9999999999999999999ULL) << QByteArray("x") << true;
    // Another format does not make the line malformed: id and item are still parsed, and
    // textFormat says that the format is not CF_TEXT. The comparison is exact, so lower case, an
    // empty format or a trailing carriage return all give false.
    QTest::newRow("other format") << QByteArray("REQUEST 2 x CF_HTML") << true << quint64(2) << QByteArray("x") << false;
    QTest::newRow("format in lower case") << QByteArray("REQUEST 2 x cf_text") << true << quint64(2) << QByteArray("x")
                                          << false;
    QTest::newRow("empty format") << QByteArray("REQUEST 2 x ") << true << quint64(2) << QByteArray("x") << false;
    QTest::newRow("a carriage return is part of the format") << QByteArray("REQUEST 2 x CF_TEXT\r") << true
                                                             << quint64(2) << QByteArray("x") << false;

    // From here on the lines are malformed. requestLines() returns before it looks at id, item and
    // format, so those columns only fill the row.
    QTest::newRow("word only") << QByteArray("REQUEST") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("word and blank") << QByteArray("REQUEST ") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("id only") << QByteArray("REQUEST 1") << false << quint64(0) << QByteArray() << false;
    // With a single blank behind the id there is no room for both an item and a format. In the
    // next row two blanks enclose an empty item, which is refused too.
    QTest::newRow("no item") << QByteArray("REQUEST 1 CF_TEXT") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("empty item") << QByteArray("REQUEST 1  CF_TEXT") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("empty id") << QByteArray("REQUEST  x CF_TEXT") << false << quint64(0) << QByteArray() << false;
    // Each number has one spelling: a lone 0 is accepted above, but 01, +1 and -1 are not.
    QTest::newRow("leading zero") << QByteArray("REQUEST 01 x CF_TEXT") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("signed id") << QByteArray("REQUEST +1 x CF_TEXT") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("negative id") << QByteArray("REQUEST -1 x CF_TEXT") << false << quint64(0) << QByteArray() << false;
    QTest::newRow("id too long") << QByteArray("REQUEST 10000000000000000000 x CF_TEXT") << false << quint64(0)
                                 << QByteArray() << false;
    QTest::newRow("word in lower case") << QByteArray("request 1 x CF_TEXT") << false << quint64(0) << QByteArray()
                                        << false;
    QTest::newRow("an opening") << QByteArray("CONNECT WWW_GetWindowInfo") << false << quint64(0) << QByteArray()
                                << false;
    QTest::newRow("empty") << QByteArray() << false << quint64(0) << QByteArray() << false;
}

void TestConversationWire::requestLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, wellFormed);
    QFETCH(quint64, id);
    QFETCH(QByteArray, item);
    QFETCH(bool, textFormat);

    const std::optional<Request> request = parseRequest(line);
    QCOMPARE(request.has_value(), wellFormed);
    // The fields exist only for a parsed request; reading them through an empty optional would be
    // undefined behaviour.
    if (!wellFormed)
        return;
    QCOMPARE(request->id, id);
    QCOMPARE(request->item.toByteArray(), item);
    QCOMPARE(request->textFormat, textFormat);
}

void TestConversationWire::requestsReadBackAsBuilt_data()
{
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QByteArray>("item");

    QTest::newRow("the watcher's") << quint64(1) << QByteArray("-1");
    // The item's own blanks at both ends must survive. The line has two blanks behind 42 and two
    // before CF_TEXT; the outer ones separate the parts, the inner ones belong to the item.
    QTest::newRow("blanks") << quint64(42) << QByteArray(" a b ");
    QTest::newRow("UTF-8") << quint64(1000000) << QString::fromUtf8("例え ß").toUtf8();
    QTest::newRow("largest id a server reads") << quint64(9999999999999999999ULL) << QByteArray("x");
}

void TestConversationWire::requestsReadBackAsBuilt()
{
    QFETCH(quint64, id);
    QFETCH(QByteArray, item);

    // Built behind a line a full socket has not taken yet: that one stays whole before it.
    QByteArray outgoing("REQUEST 1 -1 CF_TEXT\n");
    const QByteArray earlier = outgoing;
    appendRequest(outgoing, id, item);
    QVERIFY(outgoing.startsWith(earlier));
    // The view starts behind the earlier line, so takeLine sees just the new request. line.text
    // points into outgoing, which therefore must not change before the last comparison.
    const Line line = takeLine(QByteArrayView(outgoing).sliced(earlier.size()), ConversationProtocol::MaxRequestLineBytes);
    QCOMPARE(line.kind, Line::Kind::Whole);
    // The text and its newline reach exactly to the end of the buffer, so appendRequest wrote one
    // line and nothing after it.
    QCOMPARE(earlier.size() + line.consumed, outgoing.size());
    const std::optional<Request> request = parseRequest(line.text);
    QVERIFY(request);
    QCOMPARE(request->id, id);
    QCOMPARE(request->item.toByteArray(), item);
    QVERIFY(request->textFormat);
}

void TestConversationWire::answers_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<Answer::Kind>("kind");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<qsizetype>("consumed");

    using Kind = Answer::Kind;
    // The header "DATA 3 5" and its newline take 9 bytes and the data 5, so 14 are consumed. The
    // size alone tells where the data ends; no line end follows it.
    QTest::newRow("data") << QByteArray("DATA 3 5\nhello") << Kind::Data << quint64(3) << QByteArray("hello")
                          << qsizetype(14);
    QTest::newRow("data and the next answer") << QByteArray("DATA 3 2\nhiNO 4\n") << Kind::Data << quint64(3)
                                              << QByteArray("hi") << qsizetype(11);
    QTest::newRow("empty data") << QByteArray("DATA 3 0\n") << Kind::Data << quint64(3) << QByteArray() << qsizetype(9);
    // The lengths are passed because the literals contain a zero byte, at which a plain C string
    // would end. Nine header bytes and four data bytes make 13.
    QTest::newRow("data with line ends and zeros") << QByteArray("DATA 1 4\n\n\0a\n", 13) << Kind::Data << quint64(1)
                                                   << QByteArray("\n\0a\n", 4) << qsizetype(13);
    QTest::newRow("no") << QByteArray("NO 9\nDATA") << Kind::No << quint64(9) << QByteArray() << qsizetype(5);
    QTest::newRow("nothing yet") << QByteArray() << Kind::Incomplete << quint64(0) << QByteArray() << qsizetype(0);
    QTest::newRow("line not ended") << QByteArray("DATA 3 5") << Kind::Incomplete << quint64(0) << QByteArray()
                                    << qsizetype(0);
    // Once the header is whole its id is reported, but with no data and nothing consumed, so the
    // same bytes have to be decoded again when more have come. A header without its line end, as
    // in the row before, gives id 0.
    QTest::newRow("data still coming") << QByteArray("DATA 3 5\nhell") << Kind::Incomplete << quint64(3) << QByteArray()
                                       << qsizetype(0);
    QTest::newRow("largest size waits for its data") << "DATA 3 " + LargestSize + '\n' << Kind::Incomplete << quint64(3)
                                                     << QByteArray() << qsizetype(0);
    QTest::newRow("longest line that may still come") << QByteArray(ConversationProtocol::MaxAnswerHeaderBytes, 'D')
                                                      << Kind::Incomplete << quint64(0) << QByteArray() << qsizetype(0);

    // Adds a row that must come out as Broken with nothing consumed. The id is a filler, since
    // answers() does not compare it for a broken answer.
    const auto broken = [](const char *name, const QByteArray &received) {
        QTest::newRow(name) << received << Kind::Broken << quint64(0) << QByteArray() << qsizetype(0);
    };
    broken("size above the largest", "DATA 3 " + TooLargeSize + '\n');
    broken("line too long, not ended", QByteArray(ConversationProtocol::MaxAnswerHeaderBytes + 1, 'D'));
    broken("line too long", "NO 1" + QByteArray(ConversationProtocol::MaxAnswerHeaderBytes, ' ') + '\n');
    // Words are separated by exactly one blank and their number is fixed: DATA takes an id and a
    // size, NO takes an id alone. Both numbers follow the spelling rule of request ids.
    broken("data without size", "DATA 3\nx");
    broken("no with size", "NO 3 0\n");
    broken("no without id", "NO\n");
    broken("a word too many", "DATA 3 1 x\nx");
    broken("double blank", "NO  3\n");
    broken("trailing blank", "NO 3 \n");
    broken("leading zero in the id", "NO 03\n");
    broken("leading zero in the size", "DATA 3 01\nx");
    broken("signed size", "DATA 3 -1\n");
    broken("other word", "YES 3\n");
    broken("word in lower case", "data 3 1\nx");
    broken("carriage return", "NO 3\r\n");
    // OK answers the opening and is read by decodeOpeningAnswer; to decodeAnswer it is as foreign
    // as YES.
    broken("OK after the opening", "OK\n");
    broken("empty line", "\n");
}

void TestConversationWire::answers()
{
    QFETCH(QByteArray, received);
    QFETCH(Answer::Kind, kind);
    QFETCH(quint64, id);
    QFETCH(QByteArray, data);
    QFETCH(qsizetype, consumed);

    const Answer answer = decodeAnswer(received);
    QCOMPARE(answer.kind, kind);
    if (kind != Answer::Kind::Broken)
        QCOMPARE(answer.id, id);
    QCOMPARE(answer.data.toByteArray(), data);
    QCOMPARE(answer.consumed, consumed);
}

void TestConversationWire::answersReadBackAsBuilt_data()
{
    QTest::addColumn<bool>("hasData");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("no") << false << quint64(12) << QByteArray();
    QTest::newRow("empty data") << true << quint64(1) << QByteArray();
    QTest::newRow("an address") << true << quint64(9999999999999999999ULL)
                                << QByteArray("\"http://example.com/\",\"Example\"");
    // The data contains a line end, a zero byte and something that looks like a header. It must
    // come back whole, because the size and not the content marks its end.
    QTest::newRow("line ends and zeros") << true << quint64(2) << QByteArray("a\n\0DATA 3 1\n", 12);
    QTest::newRow("largest") << true << quint64(3) << QByteArray(ConversationProtocol::MaxReplyBytes, 'x');
}

void TestConversationWire::answersReadBackAsBuilt()
{
    QFETCH(bool, hasData);
    QFETCH(quint64, id);
    QFETCH(QByteArray, data);

    QByteArray sent;
    if (hasData)
        appendData(sent, id, data);
    else
        appendNo(sent, id);
    // A second answer behind it must not be taken for part of the first.
    const qsizetype first = sent.size();
    // For the largest id this one has twenty digits, which still fits a quint64. It is not decoded
    // here; it just has to stay outside the first answer.
    appendNo(sent, id + 1);
    const Answer answer = decodeAnswer(sent);
    QCOMPARE(answer.kind, hasData ? Answer::Kind::Data : Answer::Kind::No);
    QCOMPARE(answer.id, id);
    QCOMPARE(answer.data.toByteArray(), data);
    QCOMPARE(answer.consumed, first);
}

void TestConversationWire::awaitedAnswer_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<quint64>("id");
    QTest::addColumn<Awaited>("awaited");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("data") << QByteArray("DATA 5 2\nhi") << quint64(5) << Awaited::Data << QByteArray("hi") << QByteArray();
    // All four data bytes leave the buffer, but the reply stops before the zero byte: "hi", a zero
    // and "x" give "hi". decodeAnswer, in contrast, keeps zero bytes.
    QTest::newRow("text ends at a zero byte") << QByteArray("DATA 5 4\nhi\0x", 13) << quint64(5) << Awaited::Data
                                              << QByteArray("hi") << QByteArray();
    QTest::newRow("no") << QByteArray("NO 5\n") << quint64(5) << Awaited::No << QByteArray() << QByteArray();
    // Answers with a lower id than the awaited one are dropped on the way. Waiting for 5, NO 3 and
    // DATA 4 go, DATA 5 gives "y", and the unfinished "NO" behind it stays in the buffer.
    QTest::newRow("late answers skipped") << QByteArray("NO 3\nDATA 4 1\nxDATA 5 1\nyNO") << quint64(5)
                                          << Awaited::Data << QByteArray("y") << QByteArray("NO");
    // The late answer is removed even though the awaited one is not complete, so the next call
    // starts at "DATA 5 3".
    QTest::newRow("late answer, ours still coming") << QByteArray("DATA 4 1\nxDATA 5 3\nab") << quint64(5)
                                                    << Awaited::Incomplete << QByteArray() << QByteArray("DATA 5 3\nab");
    QTest::newRow("answer for a later id") << QByteArray("NO 6\n") << quint64(5) << Awaited::Broken << QByteArray()
                                           << QByteArray("NO 6\n");
    // The header is enough: 6 is beyond 5, so the result is Broken without waiting for the nine
    // data bytes.
    QTest::newRow("a later id's data not come yet") << QByteArray("DATA 6 9\n") << quint64(5) << Awaited::Broken
                                                    << QByteArray() << QByteArray("DATA 6 9\n");
    QTest::newRow("malformed after a late answer") << QByteArray("NO 4\nHELLO\n") << quint64(5) << Awaited::Broken
                                                   << QByteArray() << QByteArray("HELLO\n");
}

void TestConversationWire::awaitedAnswer()
{
    QFETCH(QByteArray, received);
    QFETCH(quint64, id);
    QFETCH(Awaited, awaited);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, left);

    // The marker shows that the output is written for Awaited::Data alone. For the other results
    // the caller's bytes stay as they were, and the reply column is not looked at.
    QByteArray taken("untouched");
    // takeAnswer shortens received in place; the comparison with left checks what remains of it.
    QCOMPARE(takeAnswer(received, id, taken), awaited);
    QCOMPARE(taken, awaited == Awaited::Data ? reply : QByteArray("untouched"));
    QCOMPARE(received, left);
}

void TestConversationWire::lines_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<Line::Kind>("kind");
    QTest::addColumn<QByteArray>("text");

    const qsizetype max = ConversationProtocol::MaxRequestLineBytes;
    QTest::newRow("line and more") << QByteArray("REQUEST 1 -1 CF_TEXT\nREQ") << Line::Kind::Whole
                                   << QByteArray("REQUEST 1 -1 CF_TEXT");
    QTest::newRow("empty line") << QByteArray("\n") << Line::Kind::Whole << QByteArray();
    QTest::newRow("not ended") << QByteArray("REQUEST 1") << Line::Kind::Incomplete << QByteArray();
    // The limit counts the text without its line end. So max bytes and a newline are Whole, max
    // bytes alone may still be ended, and max + 1 bytes are TooLong whether a newline has come or
    // not.
    QTest::newRow("longest") << QByteArray(max, 'a') + '\n' << Line::Kind::Whole << QByteArray(max, 'a');
    QTest::newRow("longest, not ended") << QByteArray(max, 'a') << Line::Kind::Incomplete << QByteArray();
    QTest::newRow("too long") << QByteArray(max + 1, 'a') + '\n' << Line::Kind::TooLong << QByteArray();
    QTest::newRow("too long, not ended") << QByteArray(max + 1, 'a') << Line::Kind::TooLong << QByteArray();
}

void TestConversationWire::lines()
{
    QFETCH(QByteArray, received);
    QFETCH(Line::Kind, kind);
    QFETCH(QByteArray, text);

    const Line line = takeLine(received, ConversationProtocol::MaxRequestLineBytes);
    QCOMPARE(line.kind, kind);
    QCOMPARE(line.text.toByteArray(), text);
    // A whole line consumes its newline too: the 20 bytes of "REQUEST 1 -1 CF_TEXT" give 21, and
    // an empty line gives 1. The other kinds consume nothing.
    QCOMPARE(line.consumed, kind == Line::Kind::Whole ? text.size() + 1 : 0);
}

// Runs on a QCoreApplication, without any display. The generated moc code is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConversationWire)
#include "tst_conversationwire.moc"
