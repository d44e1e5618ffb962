#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The conversation's lines, built and read in one place for both ends (docs/conversation.md):
// pure functions over bytes, no sockets. Builders append to a buffer the caller keeps, since
// the watcher sends and the server answers many times a second; readers return views into the
// bytes they are given.
namespace ConversationWire {

// --- Opening -----------------------------------------------------------------------------

// Client: "CONNECT <topic>\n".
void appendOpening(QByteArray &to, QByteArrayView topic);

// Server: the topic of a "CONNECT <topic>" line (possibly empty), or nothing for any other line.
std::optional<QByteArrayView> parseOpening(QByteArrayView line);

// Server: "OK\n" when the topic is served, else "NO\n".
void appendOpeningAnswer(QByteArray &to, bool accepted);

// Client: what the front of the bytes received after the opening line says.
struct OpeningAnswer
{
    enum class Kind { Incomplete, Accepted, Refused };
    Kind kind = Kind::Incomplete;
    qsizetype consumed = 0; // bytes of the answer line; what follows belongs to the conversation
};
OpeningAnswer decodeOpeningAnswer(QByteArrayView received);

// --- Requests ----------------------------------------------------------------------------

// Client: "REQUEST <id> <item> CF_TEXT\n". The item must be sendable (isSendableName).
void appendRequest(QByteArray &to, quint64 id, QByteArrayView item);

struct Request
{
    quint64 id = 0;
    QByteArrayView item;     // may hold blanks
    bool textFormat = false; // the last word is CF_TEXT; any other is answered with NO
};

// Server: a "REQUEST <id> <item> <format>" line, or nothing when it is malformed (not a
// request, an id that is not a plain decimal number, an empty item).
std::optional<Request> parseRequest(QByteArrayView line);

// --- Answers -----------------------------------------------------------------------------

// Server: "DATA <id> <n>\n" and the n bytes of `data`.
void appendData(QByteArray &to, quint64 id, QByteArrayView data);
// Server: "NO <id>\n".
void appendNo(QByteArray &to, quint64 id);

// Client: one answer from the front of the bytes received.
struct Answer
{
    enum class Kind { Incomplete, Data, No, Broken };
    Kind kind = Kind::Incomplete;
    quint64 id = 0;         // also of an Incomplete DATA answer whose line is whole
    QByteArrayView data;    // the n bytes of a DATA answer
    qsizetype consumed = 0; // of a whole answer, line and data
};
Answer decodeAnswer(QByteArrayView received);

// Client: the text a reply's data carries, the bytes up to the first zero byte.
QByteArrayView replyText(QByteArrayView data);

// Client: how the answers received go towards the one to request `id`.
enum class Awaited { Incomplete, Data, No, Broken };
// Takes the answers at the front of `received` up to the one for `id`: late answers to
// earlier requests are dropped, the awaited one is removed and its text put in `reply`.
// Broken for a malformed answer or one for an id not asked yet: nothing after it lines up.
Awaited takeAnswer(QByteArray &received, quint64 id, QByteArray &reply);

// --- Lines -------------------------------------------------------------------------------

// One line from the front of `received`: a line of at most `maxBytes` (without its "\n"),
// Incomplete while it may still come whole, TooLong once it cannot.
struct Line
{
    enum class Kind { Incomplete, Whole, TooLong };
    Kind kind = Kind::Incomplete;
    QByteArrayView text;
    qsizetype consumed = 0; // the text and its "\n"
};
Line takeLine(QByteArrayView received, qsizetype maxBytes);

} // namespace ConversationWire
