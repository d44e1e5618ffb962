#include "store/XmlLinkReader.h"

#include "store/LinkSchema.h"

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

QString valueProblem(QStringView column)
{
    return QStringLiteral("%1 holds a value that cannot be read").arg(column);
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
        throw AppError(QStringLiteral("Cannot read %1: %2").arg(path, m_file->errorString()));
    m_xml.setDevice(m_file.get());
}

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

std::optional<QDateTime> XmlLinkReader::readDateTime(QStringView text)
{
    text = text.trimmed();
    if (text == QLatin1String(NullDateTimeText))
        return QDateTime();
    if (text.size() != DateTimeLength || text.at(10) != u' ')
        return std::nullopt;
    for (const int at : {DayAt - 1, YearAt - 1, MinuteAt - 1, SecondAt - 1}) {
        if (!isSeparator(text.at(at)))
            return std::nullopt;
    }
    const QDate date(digits(text, YearAt, 4), digits(text, MonthAt, 2), digits(text, DayAt, 2));
    const QTime time(digits(text, HourAt, 2), digits(text, MinuteAt, 2), digits(text, SecondAt, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<bool> XmlLinkReader::readFlag(QStringView text)
{
    text = text.trimmed();
    if (text.compare(QLatin1String(TrueText), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String(FalseText), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number != 0;
}

std::optional<std::optional<double>> XmlLinkReader::readNumber(QStringView text)
{
    text = text.trimmed();
    if (text == QLatin1String(NotPositiveText) || text == QLatin1String(EmptyText))
        return std::optional<double>();
    bool ok = false;
    const double value = text.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return std::optional<double>(value);
}

void XmlLinkReader::readValue(Record &record, QStringView column, const QString &text)
{
    LinkRecord &values = record.values;
    const auto is = [column](const char *name) { return column == QLatin1String(name); };
    const auto failed = [&record, column] {
        if (record.problem.isEmpty())
            record.problem = valueProblem(column);
    };
    const QString value = text == QLatin1String(EmptyText) ? QString() : text;
    if (is("Link")) {
        values.link = value;
        record.hasLink = true;
    } else if (is("MemoData")) {
        values.memoData = value;
    } else if (is("Comments")) {
        values.comments = value;
    } else if (is("Enscript") || is("Disable")) {
        const std::optional<bool> flag = readFlag(text);
        if (!flag)
            failed();
        (is("Enscript") ? values.enscript : values.disable) = flag.value_or(false);
    } else if (is("HeaderType") || is("TypeOfLink")) {
        const auto number = readNumber(text);
        if (!number)
            failed();
        (is("HeaderType") ? values.headerType : values.typeOfLink) = number.value_or(std::nullopt);
    } else if (is("DateRegistered")) {
        const std::optional<QDateTime> moment = readDateTime(text);
        if (!moment)
            failed();
        values.dateRegistered = moment.value_or(QDateTime());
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
            const QString column = m_xml.name().toString();
            const QString text = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
            if (m_xml.hasError())
                break;
            readValue(record, column, text);
        }
        if (m_xml.hasError())
            break;
        return true;
    }
    if (!m_foreign.isEmpty()) {
        m_error = QStringLiteral("the document holds \"%1\" elements, not the \"%2\" of a link export")
                      .arg(m_foreign, QLatin1String(RowElement));
    } else if (m_xml.hasError()) {
        m_error = QStringLiteral("line %1, column %2: %3")
                      .arg(m_xml.lineNumber())
                      .arg(m_xml.columnNumber())
                      .arg(m_xml.errorString());
    } else if (!m_inRoot) {
        m_error = QStringLiteral("the file holds no XML document");
    }
    return false;
}
