#include "bridge/TabReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {
constexpr char UrlKey[] = "url";
constexpr char TitleKey[] = "title";
} // namespace

std::optional<TabReport> TabReport::fromJson(const QByteArray &message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue url = object.value(QLatin1String(UrlKey));
    if (!url.isString())
        return std::nullopt;
    const QJsonValue title = object.value(QLatin1String(TitleKey));
    return TabReport{url.toString(), title.isString() ? title.toString() : QString()};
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
