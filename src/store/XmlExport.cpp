#include "store/XmlExport.h"

#include "platform/AppError.h"
#include "platform/AtomicFile.h"
#include "platform/Utf8Text.h"
#include "store/DatabaseError.h"
#include "store/LinkSchema.h"
#include "store/LinkSnapshot.h"
#include "store/LinkTable.h"
#include "store/SqliteStatement.h"
#include "store/XmlRules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

namespace XmlExport {

namespace {

constexpr char RowElement[] = "Records";
constexpr char EmptyText[] = "null";
constexpr char BlobText[] = "Picture";
constexpr char TrueText[] = "True";
constexpr char FalseText[] = "False";
constexpr char NotPositiveText[] = "0";
// Written as they stand, whatever the locale's separators.
constexpr char NullDateTimeText[] = "01/01/2000 00:00:00";
constexpr char DefaultDateSeparator[] = "/";
constexpr char DefaultTimeSeparator[] = ":";
constexpr int FloatDigits = 15;
constexpr qsizetype DateLength = 10;  // "yyyy-MM-dd"
// The document goes to the file in pieces of about this size.
constexpr qsizetype WriteChunkBytes = 1 << 20;
// Rows between two calls of the progress function.
constexpr qint64 ProgressEveryRows = 4096;
// A carriage return goes out as a character reference: written raw, a reader would turn a
// CR LF pair into a lone line feed and the text would not read back as it is stored.
constexpr char CarriageReturnReference[] = "&#13;";

[[noreturn]] void fail(const QString &fileName, const QString &reason)
{
    throw AppError(QCoreApplication::translate("XmlExport", "Cannot export the links to %1: %2").arg(fileName, reason));
}

// The first character of a date or time pattern that is neither a field letter, nor blank,
// nor quoted text: "/" of "M/d/yy", "." of "dd.MM.yy", ":" of "HH:mm".
QString separatorOf(const QString &pattern, const char *fallback)
{
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return QString(c);
    }
    return QString::fromLatin1(fallback);
}

struct Separators
{
    QByteArray date;
    QByteArray time;
    QString decimal;

    explicit Separators(const QLocale &locale)
        : date(separatorOf(locale.dateFormat(QLocale::ShortFormat), DefaultDateSeparator).toUtf8())
        , time(separatorOf(locale.timeFormat(QLocale::ShortFormat), DefaultTimeSeparator).toUtf8())
        , decimal(locale.decimalPoint())
    {
    }
};

void appendDigits(QByteArray &out, int value, int digits)
{
    char text[12];
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = char('0' + value % 10);
        value /= 10;
    }
    out.append(text, digits);
}

// "MM/DD/YYYY hh:nn:ss" with the locale's separators.
void appendDateTime(QByteArray &out, QDate date, QTime time, const Separators &separators)
{
    appendDigits(out, date.month(), 2);
    out += separators.date;
    appendDigits(out, date.day(), 2);
    out += separators.date;
    appendDigits(out, date.year(), 4);
    out += ' ';
    appendDigits(out, time.hour(), 2);
    out += separators.time;
    appendDigits(out, time.minute(), 2);
    out += separators.time;
    appendDigits(out, time.second(), 2);
}

// Text as XML character data: the reserved characters and the carriage return escaped.
void appendEscaped(QByteArray &out, QByteArrayView utf8)
{
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += CarriageReturnReference; break;
        default: out += c;
        }
    }
}

// Printable ASCII, tab, line feed and carriage return: characters XML carries as they are.
bool isPlainText(QByteArrayView utf8)
{
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte > 0x7f)
            return false;
    }
    return true;
}

// One walk over the snapshot's rows into the document text.
class RowWriter
{
public:
    RowWriter(const QLocale &locale, QByteArray &out)
        : m_separators(locale)
        , m_zone(QTimeZone::systemTimeZone())
        , m_out(out)
    {
        for (const LinkSchema::Column &column : LinkSchema::Columns) {
            m_opening.append(QByteArray(1, '<') + column.name + '>');
            m_closing.append(QByteArray("</") + column.name + '>');
        }
    }

    // The current row of `row` as one "Records" element; the reason when it cannot be
    // exported, empty otherwise.
    QString write(const SqliteStatement &row)
    {
        m_out += "<";
        m_out += RowElement;
        m_out += ">";
        for (int column = 0; column < int(LinkSchema::Columns.size()); ++column) {
            m_out += m_opening.at(column);
            if (const QString problem = writeValue(row, column); !problem.isEmpty())
                return problem;
            m_out += m_closing.at(column);
        }
        m_out += "</";
        m_out += RowElement;
        m_out += ">";
        return {};
    }

private:
    QString writeValue(const SqliteStatement &row, int column)
    {
        const LinkSchema::Column &field = LinkSchema::Columns[column];
        const QString name = QString::fromLatin1(field.name);
        switch (field.kind) {
        case LinkTable::FieldKind::Text: {
            const QByteArrayView utf8 = row.columnUtf8(column);
            if (utf8.isEmpty()) {
                m_out += EmptyText;
            } else if (isPlainText(utf8)) {
                appendEscaped(m_out, utf8);
            } else {
                // Each value on its own: a sequence another program cut short becomes U+FFFD
                // here and leaves the next value alone; a leading U+FEFF stays.
                const QString text = textFromUtf8(utf8);
                if (!XmlRules::isText(text))
                    return QCoreApplication::translate("XmlExport", "%1 holds a character that XML cannot carry").arg(name);
                appendEscaped(m_out, text.toUtf8());
            }
            return {};
        }
        case LinkTable::FieldKind::AutoIncrement: {
            const qlonglong value = row.columnInt64(column);
            m_out += value < 1 ? QByteArray(NotPositiveText) : QByteArray::number(value);
            return {};
        }
        case LinkTable::FieldKind::Float: {
            const double value = row.columnDouble(column);
            if (!(value > 0))
                m_out += NotPositiveText;
            else
                m_out += QString::number(value, 'g', FloatDigits).replace(QLatin1Char('.'), m_separators.decimal).toUtf8();
            return {};
        }
        case LinkTable::FieldKind::Flag:
            if (row.columnIsNull(column))
                return QCoreApplication::translate("XmlExport", "%1 holds no value").arg(name);
            m_out += row.columnDouble(column) != 0 ? TrueText : FalseText;
            return {};
        case LinkTable::FieldKind::DateTime:
            if (row.columnIsNull(column)) {
                m_out += NullDateTimeText;
                return {};
            }
            return writeDateTime(row.columnUtf8(column)) ? QString() : QCoreApplication::translate("XmlExport", "%1 holds no valid date and time").arg(name);
        case LinkTable::FieldKind::Blob:
            m_out += BlobText;
            return {};
        }
        return QCoreApplication::translate("XmlExport", "%1 is of a kind that cannot be exported").arg(name);
    }

    // The program stores local time as "yyyy-MM-ddTHH:mm:ss.zzz": its fields are written as
    // they stand. Other forms, by other programs, are read as ISO 8601; one with a zone of its
    // own is shown in the system's time zone, read once for the walk.
    bool writeDateTime(QByteArrayView text)
    {
        const auto digits = [text](int from, int count) {
            int value = 0;
            for (int i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9')
                    return -1;
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        if (text.size() == 23 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':'
            && text[16] == ':' && text[19] == '.') {
            const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
            const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), digits(20, 3));
            if (date.isValid() && time.isValid()) {
                appendDateTime(m_out, date, time, m_separators);
                return true;
            }
        }
        const QString stored = textFromUtf8(text).trimmed();
        // Shorter than a date ("yesterday", a day number, an empty text): no date and time.
        if (stored.size() < DateLength)
            return false;
        const bool dateOnly = stored.size() == DateLength;
        // Without a zone of its own a moment is local time already: its fields are written as
        // they stand too, never through a local-time QDateTime, which asks the C library.
        const QStringView clock = dateOnly ? QStringView() : QStringView(stored).sliced(DateLength + 1);
        if (!clock.contains(u'Z') && !clock.contains(u'+') && !clock.contains(u'-')) {
            const QDate date = QDate::fromString(QStringView(stored).first(DateLength), Qt::ISODate);
            const QTime time = dateOnly ? QTime(0, 0) : QTime::fromString(clock, Qt::ISODateWithMs);
            const QChar between = dateOnly ? QChar(u'T') : stored.at(DateLength);
            if (!date.isValid() || !time.isValid() || (between != u'T' && between != u' '))
                return false;
            appendDateTime(m_out, date, time, m_separators);
            return true;
        }
        QDateTime moment = QDateTime::fromString(stored, Qt::ISODateWithMs);
        if (!moment.isValid())
            return false;
        if (m_zone.isValid())
            moment = moment.toTimeZone(m_zone);
        appendDateTime(m_out, moment.date(), moment.time(), m_separators);
        return true;
    }

    const Separators m_separators;
    const QTimeZone m_zone;
    QList<QByteArray> m_opening;
    QList<QByteArray> m_closing;
    QByteArray &m_out;
};

} // namespace

namespace {

bool exportRows(const QString &databasePath, const QString &fileName, const QLocale &locale, const Progress &progress,
                const MayReplace &mayReplace)
{
    if (databasePath.isEmpty())
        fail(fileName, QCoreApplication::translate("XmlExport", "the link table is not open"));
    const QString rootName = QFileInfo(fileName).fileName();
    // A colon is a Name character, but namespace-aware readers take it for a prefix.
    if (!XmlRules::isName(rootName) || rootName.contains(QLatin1Char(':')))
        fail(fileName, QCoreApplication::translate("XmlExport", "\"%1\" is not a valid XML element name").arg(rootName));
    // Also through links: the saved document would take the place of the table's own file.
    const QString existing = QFileInfo(fileName).canonicalFilePath();
    if (!existing.isEmpty() && existing == QFileInfo(databasePath).canonicalFilePath())
        fail(fileName, QCoreApplication::translate("XmlExport", "this is the link table itself"));

    LinkSnapshot rows(databasePath);
    AtomicFile file(fileName);
    if (!file.open())
        fail(fileName, file.errorString());
    // No declaration and no formatting: only the elements and their texts.
    const QByteArray root = rootName.toUtf8();
    QByteArray out;
    out.reserve(WriteChunkBytes + WriteChunkBytes / 4);
    const auto flush = [&] {
        if (file.device().write(out) != out.size())
            fail(fileName, file.device().errorString());
        out.clear();
    };
    qint64 done = 0;
    if (progress && !progress(done, rows.rowCount()))
        return false;
    if (rows.rowCount() == 0) {
        out += '<' + root + "/>";
    } else {
        out += '<' + root + '>';
        RowWriter writer(locale, out);
        while (rows.next()) {
            ++done;
            if (const QString problem = writer.write(rows.row()); !problem.isEmpty())
                fail(fileName, QCoreApplication::translate("XmlExport", "row %1: %2").arg(done).arg(problem));
            if (out.size() >= WriteChunkBytes)
                flush();
            if (done % ProgressEveryRows == 0 && progress && !progress(done, rows.rowCount()))
                return false;
        }
        out += "</" + root + '>';
    }
    flush();
    // Synced first, so that the last word on replacing comes as late as it can.
    if (!file.sync())
        fail(fileName, file.errorString());
    if (mayReplace && !mayReplace())
        return false;
    if (!file.commit())
        fail(fileName, file.errorString());
    if (progress)
        progress(done, rows.rowCount());
    return true;
}

} // namespace

bool ExportDatabaseToXml(const QString &databasePath, const QString &fileName, const QLocale &locale,
                         const Progress &progress, const MayReplace &mayReplace)
{
    try {
        return exportRows(databasePath, fileName, locale, progress, mayReplace);
    } catch (const DatabaseError &error) {
        fail(fileName, error.message());
    }
}

void ExportTableToXml(LinkTable &table, const QString &fileName, const QLocale &locale)
{
    if (!table.isOpen())
        fail(fileName, QCoreApplication::translate("XmlExport", "the link table is not open"));
    table.GoToEnd();
    ExportDatabaseToXml(table.databasePath(), fileName, locale);
}

} // namespace XmlExport
