#pragma once

#include <QString>

// The widths of the link table's text columns, checked before anything is stored so that
// nothing is cut behind the user's back.
namespace LinkLimits {

// Characters as the table counts them (a surrogate pair is one).
int characterCount(const QString &text);

// Empty when the link, note and comment fit their columns, else a message naming the first
// field that does not and its limit.
QString check(const QString &link, const QString &note, const QString &comments);

} // namespace LinkLimits
