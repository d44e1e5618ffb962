/*
 * Turns link rows from their stored form into program values and back: a date-time is written as
 * local text without a zone and parsed again when a row is read. recordOf gathers one statement
 * row into a LinkRecord through column positions fixed at compile time, while columnIndex finds a
 * column by name at run time. No state is kept between calls, and an unknown column name ends in
 * fail, which throws DatabaseError.
 */
#include "store/LinkStoredValues.h"

#include "platform/TextWidth.h"
#include "store/DatabaseError.h"
#include "store/LinkSchema.h"
#include "store/SqliteStatement.h"

#include <algorithm>
#include <optional>

namespace LinkStoredValues {

namespace {

// Gives 23 characters for a four-digit year; the quick path of parseDateTime tests that length and
// the separators by position, so the two must change together.
constexpr char DateTimeFormat[] = "yyyy-MM-dd'T'HH:mm:ss.zzz";

} // namespace

void fail(const QString &message)
{
    throw DatabaseError(QString::fromLatin1(LinkSchema::TableName) + QStringLiteral(": ") + message);
}

QString cutToWidth(const QString &text, int width)
{
    return cutToCharacters(text, width);
}

int columnIndex(const QString &column)
{
    for (int i = 0; i < int(LinkSchema::Columns.size()); ++i) {
        // Case folding maps each character to one of the same length, so other lengths never match.
        const QLatin1String name(LinkSchema::Columns[i].name);
        if (column.size() == name.size() && column.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    fail(QStringLiteral("Field '%1' not found").arg(column));
}

bool isNumeric(LinkTable::FieldKind kind)
{
    return kind == LinkTable::FieldKind::AutoIncrement || kind == LinkTable::FieldKind::Float
        || kind == LinkTable::FieldKind::Flag;
}

QString formatDateTime(const QDateTime &dateTime)
{
    // The text carries no zone, so the conversion comes first: 10:00 UTC on a machine at UTC+2 is
    // stored as 12:00.
    return dateTime.toLocalTime().toString(QString::fromLatin1(DateTimeFormat));
}

// Read without the general parser where the text has the exact form formatDateTime writes,
// since a walk reads one for every row. `zone` is the system's: a local-time QDateTime asks the
// C library, which looks at the zone file on every call.
QDateTime parseDateTime(const QString &text, const QTimeZone &zone)
{
    const auto digits = [&text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            // A non-digit gives -1, so a month of "1x" makes the QDate invalid and the text goes
            // to the general parser.
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    // The length is tested first, which keeps every at() below within the text.
    if (text.size() == 23 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T'
        && text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.') {
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), digits(20, 3));
        if (date.isValid() && time.isValid())
            return zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time);
    }
    // Text with no offset is read as local time and then moved to `zone` at the same instant, so
    // both paths agree only while `zone` is the system's.
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return zone.isValid() ? parsed.toTimeZone(zone) : parsed.toLocalTime();
}

LinkRecord recordOf(const SqliteStatement &statement, const QTimeZone &zone)
{
    using namespace LinkSchema;
    constexpr int HeaderType = position("HeaderType");
    constexpr int TypeOfLink = position("TypeOfLink");
    constexpr int Enscript = position("Enscript");
    constexpr int Disable = position("Disable");
    constexpr int MemoData = position("MemoData");
    constexpr int Comments = position("Comments");
    constexpr int DateRegistered = position("DateRegistered");
    constexpr int Picture = position("Picture");
    // A negative position stops the build, so no column lookup is left to fail while rows are
    // read.
    static_assert(std::min({ HeaderType, TypeOfLink, Enscript, Disable, MemoData, Comments, DateRegistered,
                             Picture }) >= 0);
    const auto number = [&statement](int column) -> std::optional<double> {
        // An empty optional keeps a null apart from a stored 0.
        if (statement.columnIsNull(column))
            return std::nullopt;
        return statement.columnDouble(column);
    };
    const auto flag = [&statement](int column) -> std::optional<bool> {
        if (statement.columnIsNull(column))
            return std::nullopt;
        return statement.columnDouble(column) != 0;
    };
    LinkRecord record;
    record.id = statement.columnInt64(IdColumn);
    record.headerType = number(HeaderType);
    record.typeOfLink = number(TypeOfLink);
    record.enscript = flag(Enscript);
    record.disable = flag(Disable);
    record.link = statement.columnText(LinkColumn);
    record.memoData = statement.columnText(MemoData);
    record.comments = statement.columnText(Comments);
    record.dateRegistered
        = statement.columnIsNull(DateRegistered) ? QDateTime() : parseDateTime(statement.columnText(DateRegistered), zone);
    // Only the null test is made; the picture's bytes are not copied into the record.
    record.hasPicture = !statement.columnIsNull(Picture);
    return record;
}

} // namespace LinkStoredValues
