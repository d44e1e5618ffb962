#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The extension's "note this page" message: {"command":"add","url":...,"title":...}, held to
// the same strict rules as a report. Turned into the arguments of `purlnote --add`.
struct AddRequest
{
    QString url;
    QString title;

    // True for a message that asks for an add, well-formed or not; other messages are reports.
    static bool isAddMessage(const QByteArray &message);
    // Nothing when the message is unusable; `problem` then says why, for the user to see. The
    // address and title are fitted to the table's widths, as the program fits them.
    static std::optional<AddRequest> fromJson(const QByteArray &message, QString *problem);

    // "--add URL", then "--title TEXT" when there is a title.
    QStringList arguments() const;

    bool operator==(const AddRequest &) const = default;
};
