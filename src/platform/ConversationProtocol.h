#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Wire constants and small parsers shared by both ends of a conversation; the lines
// themselves are built and read in ConversationWire (protocol in docs/conversation.md).
namespace ConversationProtocol {

// The only data format served; a request names it as its last word.
inline constexpr char TextFormat[] = "CF_TEXT";

// Larger answers are refused by the client: the stream is then closed.
inline constexpr qsizetype MaxReplyBytes = 1 << 20;

// Longest line a server reads from a client before it drops the conversation.
inline constexpr qsizetype MaxRequestLineBytes = 4096;

// Longest answer header ("DATA <id> <n>") a client reads before it calls the stream broken.
inline constexpr qsizetype MaxAnswerHeaderBytes = 64;

// A local socket connects and answers at once; this bounds the connect and the OK line.
inline constexpr int ConnectWaitMs = 1000;

// A decimal number without sign, spaces or leading zeros beyond "0"; nothing otherwise.
inline std::optional<quint64> parseNumber(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 19 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

// Topics and items travel inside one line: no line breaks, no zero bytes, not empty.
inline bool isSendableName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'))
        && !name.contains(QChar(0));
}

} // namespace ConversationProtocol
