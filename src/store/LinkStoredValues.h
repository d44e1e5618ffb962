#pragma once

#include "store/LinkRecord.h"
#include "store/LinkTable.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

class SqliteStatement;

// How the table's values are held in the file and read back: date-times as local-time text,
// texts cut to their column's width, a stored row as a LinkRecord.
namespace LinkStoredValues {

// Throws DatabaseError with the table's name before `message`.
[[noreturn]] void fail(const QString &message);

// The first `width` characters of `text`; a surrogate pair is one character and is never split.
QString cutToWidth(const QString &text, int width);

// The position of the column named `column`, ignoring letter case; throws when there is none.
int columnIndex(const QString &column);

// The kinds a number or flag read accepts.
bool isNumeric(LinkTable::FieldKind kind);

// As stored: local time without a zone, which SQLite's own date functions read as well.
QString formatDateTime(const QDateTime &dateTime);
// A stored date-time; in `zone` when it is valid, else in local time.
QDateTime parseDateTime(const QString &text, const QTimeZone &zone);

// A row of the columns in schema order into a record.
LinkRecord recordOf(const SqliteStatement &statement, const QTimeZone &zone);

} // namespace LinkStoredValues
