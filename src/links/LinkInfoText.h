#pragma once

#include <QString>

// The text of the link manager's information box for one row. Its line breaks are the stored
// separator, a line feed followed by a carriage return; onScreen() makes each pair one break.
namespace LinkInfoText {

inline constexpr char LineBreak[] = "\n\r";

QString build(const QString &link, const QString &text, const QString &comments, const QString &disable,
              const QString &enscript);

QString onScreen(const QString &text);

} // namespace LinkInfoText
