#include "bridge/TabReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace {
constexpr char UrlKey[] = "url";
constexpr char TitleKey[] = "title";
// JSON allows no raw control character inside a string, but QJsonDocument takes them.
bool hasRawControlInString(const QByteArray &message)
{
    bool inString = false;
    bool escaped = false;
    for (const char c : message) {
        if (inString && static_cast<unsigned char>(c) < 0x20)
            return true;
        if (escaped)
            escaped = false;
        else if (inString && c == '\\')
            escaped = true;
        else if (c == '"')
            inString = !inString;
    }
    return false;
}

// C0, DEL and C1: nothing an address or a title shown by a browser holds, and a zero byte or
// a line break would change what the conversation's client reads.
bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

std::optional<TabReport> TabReport::fromJson(const QByteArray &message)
{
    if (hasRawControlInString(message))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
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
