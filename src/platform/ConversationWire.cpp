/*
 * Turns topics, requests and replies into lines ended by a newline, and reads them back from the
 * front of a byte buffer. Data travels as a header line giving its length, followed by that many
 * raw bytes. The reading functions keep no state between calls: on Incomplete the caller adds
 * bytes and calls again, and on success the consumed count says where the next message starts.
 * takeAnswer goes one step further, running decodeAnswer in a loop and erasing what it has used
 * from the caller's buffer.
 */
#include "platform/ConversationWire.h"

#include "platform/ConversationProtocol.h"

#include <charconv>
#include <iterator>
#include <limits>

namespace ConversationWire {

namespace {

// The two words with a trailing blank are matched as prefixes, so the blank is part of the check
// and the rest of the line is the argument. The bare words are compared with whole words or lines.
constexpr QByteArrayView ConnectWord("CONNECT ");
constexpr QByteArrayView RequestWord("REQUEST ");
constexpr QByteArrayView DataWord("DATA");
constexpr QByteArrayView NoWord("NO");
constexpr QByteArrayView OkLine("OK");

// Appends the decimal digits of `number` without a temporary: it is done for every poll.
void appendNumber(QByteArray &to, quint64 number)
{
    // digits10 is 19 for a quint64, but its largest value has 20 digits, hence the extra one.
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    char digits[std::numeric_limits<quint64>::digits10 + 1];
    const char *end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    to.append(digits, end - digits);
}

} // namespace

void appendOpening(QByteArray &to, QByteArrayView topic)
{
    to.append(ConnectWord).append(topic).append('\n');
}

std::optional<QByteArrayView> parseOpening(QByteArrayView line)
{
    if (!line.startsWith(ConnectWord))
        return std::nullopt;
    return line.sliced(ConnectWord.size());
}

void appendOpeningAnswer(QByteArray &to, bool accepted)
{
    to.append(accepted ? OkLine : NoWord).append('\n');
}

OpeningAnswer decodeOpeningAnswer(QByteArrayView received)
{
    const qsizetype end = received.indexOf('\n');
    if (end < 0) {
        const bool tooLong = received.size() > ConversationProtocol::MaxAnswerHeaderBytes;
        // Too many bytes without a newline count as a refusal, so the caller does not wait on for
        // a line that cannot be valid.
        return {tooLong ? OpeningAnswer::Kind::Refused : OpeningAnswer::Kind::Incomplete, 0};
    }
    if (received.first(end) != OkLine)
        return {OpeningAnswer::Kind::Refused, 0};
    return {OpeningAnswer::Kind::Accepted, end + 1};
}

void appendRequest(QByteArray &to, quint64 id, QByteArrayView item)
{
    to.append(RequestWord);
    appendNumber(to, id);
    to.append(' ').append(item).append(' ').append(ConversationProtocol::TextFormat).append('\n');
}

// "<id> <item> <format>" after the word: the item may hold blanks, the format is the last word.
std::optional<Request> parseRequest(QByteArrayView line)
{
    if (!line.startsWith(RequestWord))
        return std::nullopt;
    const QByteArrayView rest = line.sliced(RequestWord.size());
    const qsizetype idEnd = rest.indexOf(' ');
    const qsizetype formatStart = rest.lastIndexOf(' ');
    // Rejects a missing or empty id, a line with a single blank, and an empty item. For "7 a b
    // CF_TEXT" idEnd is 1 and formatStart is 5, so the item is the 3 bytes "a b".
    if (idEnd <= 0 || formatStart <= idEnd + 1)
        return std::nullopt;
    const auto id = ConversationProtocol::parseNumber(rest.first(idEnd));
    if (!id)
        return std::nullopt;
    Request request;
    request.id = *id;
    // A view into the caller's line: it must be used before those bytes change or go away.
    request.item = rest.sliced(idEnd + 1, formatStart - idEnd - 1);
    request.textFormat = rest.sliced(formatStart + 1) == QByteArrayView(ConversationProtocol::TextFormat);
    return request;
}

void appendData(QByteArray &to, quint64 id, QByteArrayView data)
{
    to.append(DataWord).append(' ');
    appendNumber(to, id);
    to.append(' ');
    appendNumber(to, quint64(data.size()));
    to.append('\n').append(data);
}

void appendNo(QByteArray &to, quint64 id)
{
    to.append(NoWord).append(' ');
    appendNumber(to, id);
    to.append('\n');
}

Answer decodeAnswer(QByteArrayView received)
{
    using ConversationProtocol::parseNumber;
    Answer answer;
    const qsizetype end = received.indexOf('\n');
    if (end < 0) {
        if (received.size() > ConversationProtocol::MaxAnswerHeaderBytes)
            answer.kind = Answer::Kind::Broken;
        return answer;
    }
    if (end > ConversationProtocol::MaxAnswerHeaderBytes) {
        answer.kind = Answer::Kind::Broken;
        return answer;
    }
    // "DATA <id> <n>" or "NO <id>": words between single blanks, an empty one counting too.
    const QByteArrayView line = received.first(end);
    QByteArrayView words[3];
    qsizetype count = 0;
    // A fourth word ends the loop with count at 4 and is not stored, so an overlong line fails the
    // count checks below without being split further.
    for (qsizetype from = 0; count <= 3;) {
        const qsizetype blank = line.indexOf(' ', from);
        const QByteArrayView word = line.sliced(from, (blank < 0 ? end : blank) - from);
        if (count < 3)
            words[count] = word;
        ++count;
        if (blank < 0)
            break;
        from = blank + 1;
    }
    // Set ahead of the checks, so that each early return below reports Broken unless it sets
    // another kind.
    answer.kind = Answer::Kind::Broken;
    const auto id = count >= 2 && count <= 3 ? parseNumber(words[1]) : std::nullopt;
    if (!id)
        return answer;
    answer.id = *id;
    if (count == 2 && words[0] == NoWord) {
        answer.kind = Answer::Kind::No;
        answer.consumed = end + 1;
        return answer;
    }
    if (count != 3 || words[0] != DataWord)
        return answer;
    const auto size = parseNumber(words[2]);
    // Compared as quint64 before any cast, so a huge number cannot turn into a small or negative
    // qsizetype in the sums below.
    if (!size || *size > quint64(ConversationProtocol::MaxReplyBytes))
        return answer;
    // With "DATA 7 5\nabc" end is 8 and 12 - 8 - 1 = 3 bytes of data are there, fewer than 5, so
    // the answer is Incomplete and consumed stays 0.
    if (received.size() - end - 1 < qsizetype(*size)) {
        answer.kind = Answer::Kind::Incomplete; // its id stays set
        return answer;
    }
    answer.kind = Answer::Kind::Data;
    answer.data = received.sliced(end + 1, qsizetype(*size));
    answer.consumed = end + 1 + qsizetype(*size);
    return answer;
}

QByteArrayView replyText(QByteArrayView data)
{
    const qsizetype zero = data.indexOf('\0');
    return zero < 0 ? data : data.first(zero);
}

Awaited takeAnswer(QByteArray &received, quint64 id, QByteArray &reply)
{
    for (;;) {
        const Answer answer = decodeAnswer(received);
        switch (answer.kind) {
        case Answer::Kind::Incomplete:
            // A whole header for an id not asked yet is broken before its data comes.
            return answer.id > id ? Awaited::Broken : Awaited::Incomplete;
        case Answer::Kind::Broken:
            return Awaited::Broken;
        case Answer::Kind::Data:
        case Answer::Kind::No:
            break;
        }
        // An id from the future means the server is not answering what we asked.
        if (answer.id > id)
            return Awaited::Broken;
        const bool ours = answer.id == id;
        // The text is copied out before the removal below, because answer.data points into
        // `received`.
        if (ours && answer.kind == Answer::Kind::Data)
            reply = replyText(answer.data).toByteArray();
        // A whole answer has at least its header line, so each round shortens the buffer and the
        // loop ends. With id 7, "NO 6\nDATA 7 2\nhi" first loses 5 bytes, then yields "hi".
        received.remove(0, answer.consumed);
        if (ours)
            return answer.kind == Answer::Kind::Data ? Awaited::Data : Awaited::No;
        // a late answer to a request that timed out
    }
}

Line takeLine(QByteArrayView received, qsizetype maxBytes)
{
    const qsizetype end = received.indexOf('\n');
    // Exactly maxBytes without a newline is still Incomplete, since the next byte may be the
    // newline. With a limit of 4, "ABCD" waits and "ABCDE" is TooLong.
    if (end < 0)
        return {received.size() > maxBytes ? Line::Kind::TooLong : Line::Kind::Incomplete, {}, 0};
    if (end > maxBytes)
        return {Line::Kind::TooLong, {}, 0};
    return {Line::Kind::Whole, received.first(end), end + 1};
}

} // namespace ConversationWire
