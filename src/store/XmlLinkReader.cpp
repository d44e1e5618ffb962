/*
 * Turns an XML link document into records, pulling one per next() call from a QXmlStreamReader.
 * next() finds a record element, gathers the text of each known column and hands it to
 * readValue(), which picks the date, flag or number reader by the column's schema position. A
 * value that cannot be read marks its record with a problem and reading goes on, while broken XML
 * or a foreign element ends the walk with false and a text in error(). The stream's position and
 * m_inRoot carry over between calls, so records come in document order.
 */
#include "store/XmlLinkReader.h"

#include "store/LinkSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <QTime>

#include "platform/AppError.h"

#include <QFile>

namespace {

constexpr char RowElement[] = "Records";
constexpr char EmptyText[] = "null";
constexpr char TrueText[] = "True";
constexpr char FalseText[] = "False";
constexpr char NullDateTimeText[] = "01/01/2000 00:00:00";
constexpr char NotPositiveText[] = "0";
// "MM/DD/YYYY hh:nn:ss": where each field starts, and the length of the whole.
constexpr int MonthAt = 0, DayAt = 3, YearAt = 6, HourAt = 11, MinuteAt = 14, SecondAt = 17;
constexpr int DateTimeLength = 19;
// "yyyy-MM-ddTHH:mm:ss.zzz", as the table stores a date-time (LinkStoredValues).
constexpr int StoredLength = 23;

// The columns read back, by their position in LinkSchema.
constexpr int LinkAt = LinkSchema::position("Link");
constexpr int MemoAt = LinkSchema::position("MemoData");
constexpr int CommentsAt = LinkSchema::position("Comments");
constexpr int EnscriptAt = LinkSchema::position("Enscript");
constexpr int DisableAt = LinkSchema::position("Disable");
constexpr int HeaderTypeAt = LinkSchema::position("HeaderType");
constexpr int TypeOfLinkAt = LinkSchema::position("TypeOfLink");
constexpr int RegisteredAt = LinkSchema::position("DateRegistered");

// The index found here is the same LinkSchema position the constants above hold, which lets
// readValue() switch on it. Names are matched with their letter case; -1 stands for an unknown
// one.
int columnOf(QStringView name)
{
    for (int i = 0; i < int(LinkSchema::Columns.size()); ++i) {
        if (name == QLatin1String(LinkSchema::Columns[i].name))
            return i;
    }
    return -1;
}

int digits(QStringView text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isSeparator(QChar c)
{
    return !c.isDigit() && !c.isSpace();
}

QString valueProblem(const char *column)
{
    return QCoreApplication::translate("XmlLinkReader", "%1 holds a value that cannot be read").arg(QLatin1String(column));
}

} // namespace

XmlLinkReader::XmlLinkReader(QIODevice *device)
    : m_device(device)
    , m_xml(device)
{
}

XmlLinkReader::XmlLinkReader(const QString &path)
    : m_file(std::make_unique<QFile>(path))
    , m_device(m_file.get())
{
    if (!m_file->open(QIODevice::ReadOnly))
        throw AppError(QCoreApplication::translate("XmlLinkReader", "Cannot read %1: %2").arg(path, m_file->errorString()));
    m_xml.setDevice(m_file.get());
}

// Defined here, where QFile is a complete type: the header only declares it, and unique_ptr needs
// the full type to delete it.
XmlLinkReader::~XmlLinkReader() = default;

qint64 XmlLinkReader::done() const
{
    return m_device->pos();
}

qint64 XmlLinkReader::total() const
{
    return m_device->size();
}

QString XmlLinkReader::error() const
{
    return m_error;
}

std::optional<QString> XmlLinkReader::readDateTime(QStringView text)
{
    text = text.trimmed();
    if (text == QLatin1String(NullDateTimeText))
        return QString();
    if (text.size() != DateTimeLength || text.at(10) != u' ')
        return std::nullopt;
    // Positions 2, 5, 13 and 16. The marks need not match each other, so "03.07.2021 14:05:09"
    // passes like the form with slashes.
    for (const int at : {DayAt - 1, YearAt - 1, MinuteAt - 1, SecondAt - 1}) {
        if (!isSeparator(text.at(at)))
            return std::nullopt;
    }
    const int year = digits(text, YearAt, 4);
    const int month = digits(text, MonthAt, 2);
    const int day = digits(text, DayAt, 2);
    const int hour = digits(text, HourAt, 2);
    const int minute = digits(text, MinuteAt, 2);
    const int second = digits(text, SecondAt, 2);
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    // The stored form, written field by field: a local-time QDateTime would ask the C library,
    // which looks at the zone file, on every record.
    QString stored(StoredLength, Qt::Uninitialized);
    QChar *out = stored.data();
    // Fills `count` digits from the right, padding with zeros, then moves on: 7 in two places
    // gives "07". The buffer starts uninitialized, so the widths and marks below must add up to
    // StoredLength. "03/07/2021 14:05:09" becomes "2021-03-07T14:05:09.000".
    const auto put = [&out](int value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            out[i] = QChar(u'0' + value % 10);
            value /= 10;
        }
        out += count;
    };
    const auto mark = [&out](char16_t c) { *out++ = QChar(c); };
    put(year, 4), mark(u'-'), put(month, 2), mark(u'-'), put(day, 2), mark(u'T');
    put(hour, 2), mark(u':'), put(minute, 2), mark(u':'), put(second, 2), mark(u'.'), put(0, 3);
    return stored;
}

std::optional<bool> XmlLinkReader::readFlag(QStringView text)
{
    text = text.trimmed();
    if (text.compare(QLatin1String(TrueText), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String(FalseText), Qt::CaseInsensitive) == 0)
        return false;
    // Any whole number but 0 is true, so "-1" and "2" are; an empty text or "null" is no flag.
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0;
}

// Two layers of optional: the outer is empty when the text is no number, the inner when the value
// is null. "0" gives null while "0.0" gives the number 0, as only the exact text is compared.
std::optional<std::optional<double>> XmlLinkReader::readNumber(QStringView text)
{
    text = text.trimmed();
    if (text == QLatin1String(NotPositiveText) || text == QLatin1String(EmptyText))
        return std::optional<double>();
    bool ok = false;
    // With the comma turned into a point "1,5" reads as 1.5, but "1,234.5" becomes "1.234.5" and
    // fails.
    const double value = text.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::optional<double>(value);
}

void XmlLinkReader::readValue(Record &record, int column, const QString &text)
{
    LinkRecord &values = record.values;
    const auto failed = [&record, column] {
        if (record.problem.isEmpty())
            record.problem = valueProblem(LinkSchema::Columns[column].name);
    };
    const auto textValue = [&text] { return text == QLatin1String(EmptyText) ? QString() : text; };
    switch (column) {
    case LinkAt:
        values.link = textValue();
        // Set even for "null", so a record with an empty link differs from one without the
        // element.
        record.hasLink = true;
        return;
    case MemoAt:
        values.memoData = textValue();
        return;
    case CommentsAt:
        values.comments = textValue();
        return;
    case EnscriptAt:
    case DisableAt: {
        const std::optional<bool> flag = readFlag(text);
        if (!flag)
            failed();
        (column == EnscriptAt ? values.enscript : values.disable) = flag.value_or(false);
        return;
    }
    case HeaderTypeAt:
    case TypeOfLinkAt: {
        const auto number = readNumber(text);
        if (!number)
            failed();
        (column == HeaderTypeAt ? values.headerType : values.typeOfLink) = number.value_or(std::nullopt);
        return;
    }
    case RegisteredAt: {
        std::optional<QString> stored = readDateTime(text);
        if (!stored)
            failed();
        record.registered = stored.value_or(QString());
        return;
    }
    default:
        return;
    }
}

bool XmlLinkReader::next(Record &record)
{
    record = Record();
    while (!m_xml.atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // The first start element is the root, whatever its name; m_inRoot keeps later calls from
        // skipping a record as if it were the root.
        if (!m_inRoot) {
            m_inRoot = true;
            continue;
        }
        if (m_xml.name() != QLatin1String(RowElement)) {
            m_foreign = m_xml.name().toString();
            break;
        }
        // One record: its columns are its child elements, each holding text only.
        while (m_xml.readNextStartElement()) {
            const int column = columnOf(m_xml.name());
            if (column < 0) {
                m_xml.skipCurrentElement();
                continue;
            }
            // The text gathered in one buffer that keeps its room from record to record.
            m_text.resize(0);
            // Comments, CDATA and entities can split one value into several tokens, so the pieces
            // are joined. The text of a nested element is dropped.
            for (QXmlStreamReader::TokenType part = m_xml.readNext(); part != QXmlStreamReader::EndElement;
                 part = m_xml.readNext()) {
                if (part == QXmlStreamReader::Characters || part == QXmlStreamReader::EntityReference)
                    m_text += m_xml.text();
                else if (part == QXmlStreamReader::StartElement)
                    m_xml.skipCurrentElement();
                else if (part == QXmlStreamReader::Invalid)
                    break;
            }
            if (m_xml.hasError())
                break;
            readValue(record, column, m_text);
        }
        if (m_xml.hasError())
            break;
        return true;
    }
    // A foreign element is no error to the parser, so it is tested by itself. After a normal end
    // no branch applies and error() stays empty.
    if (!m_foreign.isEmpty()) {
        m_error = QCoreApplication::translate("XmlLinkReader", "the document holds \"%1\" elements, not the \"%2\" of a link export")
                      .arg(m_foreign, QLatin1String(RowElement));
    } else if (m_xml.hasError()) {
        m_error = QCoreApplication::translate("XmlLinkReader", "line %1, column %2: %3")
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber())
                      .arg(m_xml.errorString());
    } else if (!m_inRoot) {
        m_error = QCoreApplication::translate("XmlLinkReader", "the file holds no XML document");
    }
    return false;
}
