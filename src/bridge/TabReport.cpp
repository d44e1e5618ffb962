#include "bridge/TabReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <QByteArrayView>

#include <algorithm>
#include <optional>

namespace {
constexpr char UrlKey[] = "url";
constexpr char TitleKey[] = "title";
constexpr char16_t HighSurrogates = 0xd800;
constexpr char16_t LowSurrogates = 0xdc00;
constexpr char16_t PastSurrogates = 0xe000;
constexpr int HexDigits = 4;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or nothing.
std::optional<char16_t> unicodeEscape(const QByteArray &message, qsizetype at)
{
    if (at + 2 + HexDigits > message.size() || message[at] != '\\' || message[at + 1] != 'u')
        return std::nullopt;
    char16_t unit = 0;
    for (qsizetype i = at + 2; i < at + 2 + HexDigits; ++i) {
        const int digit = hexValue(message[i]);
        if (digit < 0)
            return std::nullopt;
        unit = char16_t(unit * 16 + digit);
    }
    return unit;
}

// QJsonDocument takes more inside a string than JSON allows: raw control characters, any
// character after a backslash, and surrogate escapes that pair with nothing (which become "?"
// on the way out). Each string of the message is checked here before it is parsed.
bool stringsAreStrict(const QByteArray &message)
{
    static constexpr QByteArrayView SimpleEscapes("\"\\/bfnrt");
    bool inString = false;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (c == '"') {
            inString = false;
            continue;
        }
        if (c != '\\')
            continue;
        if (i + 1 < message.size() && SimpleEscapes.contains(message[i + 1])) {
            ++i;
            continue;
        }
        const std::optional<char16_t> unit = unicodeEscape(message, i);
        if (!unit || (*unit >= LowSurrogates && *unit < PastSurrogates))
            return false;
        i += 1 + HexDigits;
        if (*unit >= HighSurrogates && *unit < LowSurrogates) {
            const std::optional<char16_t> low = unicodeEscape(message, i + 1);
            if (!low || *low < LowSurrogates || *low >= PastSurrogates)
                return false;
            i += 2 + HexDigits;
        }
    }
    return true;
}

// C0, DEL and C1: nothing an address or a title shown by a browser holds, and a zero byte or
// a line break would change what the conversation's client reads.
bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// QJsonDocument drops a U+FEFF that starts a string, as if it marked the byte order; written as
// its escape it stays. Only the strings are touched: a mark before the object is the parser's.
QByteArray escapeByteOrderMarks(const QByteArray &message)
{
    static constexpr QByteArrayView Mark("\xEF\xBB\xBF");
    static constexpr char Escape[] = "\\ufeff";
    if (!message.contains(Mark))
        return message;
    QByteArray escaped;
    escaped.reserve(message.size() + 16);
    bool inString = false;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (inString && c == '\\' && i + 1 < message.size()) {
            escaped += c;
            escaped += message[++i];
            continue;
        }
        if (c == '"')
            inString = !inString;
        if (inString && QByteArrayView(message).sliced(i).startsWith(Mark)) {
            escaped += Escape;
            i += Mark.size() - 1;
            continue;
        }
        escaped += c;
    }
    return escaped;
}

} // namespace

std::optional<TabReport> TabReport::fromJson(const QByteArray &message)
{
    if (!stringsAreStrict(message))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(escapeByteOrderMarks(message), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue url = object.value(QLatin1String(UrlKey));
    if (!url.isString())
        return std::nullopt;
    const QJsonValue title = object.value(QLatin1String(TitleKey));
    TabReport report{url.toString(), title.isString() ? title.toString() : QString()};
    if (hasControl(report.url) || hasControl(report.title))
        return std::nullopt;
    return report;
}

QByteArray TabReport::windowInfoReply() const
{
    QByteArray reply;
    reply.reserve(url.size() + title.size() + 5);
    reply += '"';
    reply += url.toUtf8();
    reply += "\",\"";
    reply += title.toUtf8();
    reply += '"';
    return reply;
}
