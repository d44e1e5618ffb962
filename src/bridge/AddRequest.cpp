/*
 * Recognises the extension's add message, turns it into a fitted address and title, and spells
 * these as command-line arguments. Parsing is left to TabReport, so isAddMessage has to be asked
 * first: fromJson itself never looks at the command.
 */
#include "bridge/AddRequest.h"

#include "bridge/TabReport.h"
#include "platform/LinkRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr char CommandKey[] = "command";
constexpr char AddCommand[] = "add";
constexpr char UrlKey[] = "url";
} // namespace

bool AddRequest::isAddMessage(const QByteArray &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    // Text that is not JSON gives a document that is no object, and a missing command compares
    // unequal, so both count as no add message.
    return document.isObject() && document.object().value(QLatin1String(CommandKey)) == QLatin1String(AddCommand);
}

std::optional<AddRequest> AddRequest::fromJson(const QByteArray &message, QString *problem)
{
    const std::optional<TabReport> tab = TabReport::fromJson(message);
    if (!tab || tab->url.isEmpty()) {
        // An empty url in an accepted report gets the second text.
        const bool badText = !tab && QJsonDocument::fromJson(message).object().value(QLatin1String(UrlKey)).isString();
        *problem = badText ? QStringLiteral("The page's address or title holds characters Purlnote cannot store")
                           : QStringLiteral("The browser gave no address for this page");
        return std::nullopt;
    }
    return AddRequest{LinkRequest::fitAddress(tab->url),
                      LinkRequest::cut(tab->title, LinkRequest::TitleWidth)};
}

QStringList AddRequest::arguments() const
{
    QStringList arguments{QStringLiteral("--add"), url};
    if (!title.isEmpty())
        arguments << QStringLiteral("--title") << title;
    return arguments;
}
