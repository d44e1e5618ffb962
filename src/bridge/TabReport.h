#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the extension reports: the address and title of the active tab of the browser's
// last focused window.
struct TabReport
{
    QString url;
    QString title;

    // A JSON object with a text "url" and, optionally, a text "title"; nothing otherwise, nor
    // when the message is not strictly JSON or either text holds a control character.
    static std::optional<TabReport> fromJson(const QByteArray &message);

    // The answer to item "-1" of "WWW_GetWindowInfo": "<url>","<title>", as UTF-8.
    QByteArray windowInfoReply() const;

    bool operator==(const TabReport &) const = default;
};
