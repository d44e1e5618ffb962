#pragma once

#include <QString>

// The widths of the link table's text columns, checked before anything is stored so that
// nothing is cut behind the user's back.
namespace LinkLimits {

// Characters as the table counts them (a surrogate pair is one).
int characterCount(const QString &text);

// The link as it is stored: without the blanks (and line breaks) at either end.
QString trimmedLink(const QString &typed);

// Empty when the link holds no line break or other control character, else a message that
// names the field; such a link could never equal an address.
QString checkLinkCharacters(const QString &link);

// Empty when the link, note and comment fit their columns, else a message naming the first
// field that does not and its limit.
QString check(const QString &link, const QString &note, const QString &comments);

} // namespace LinkLimits
