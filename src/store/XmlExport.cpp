#include "store/XmlExport.h"

#include "platform/AppError.h"
#include "store/DurableSave.h"
#include "store/LinkTable.h"
#include "store/XmlRules.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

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

[[noreturn]] void fail(const QString &fileName, const QString &reason)
{
    throw AppError(QStringLiteral("Cannot export the links to %1: %2").arg(fileName, reason));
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
    QString date;
    QString time;
    QString decimal;

    explicit Separators(const QLocale &locale)
        : date(separatorOf(locale.dateFormat(QLocale::ShortFormat), DefaultDateSeparator))
        , time(separatorOf(locale.timeFormat(QLocale::ShortFormat), DefaultTimeSeparator))
        , decimal(locale.decimalPoint())
    {
    }
};

void appendDigits(QString &text, int value, int digits)
{
    text += QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

// "MM/DD/YYYY hh:nn:ss" with the locale's separators.
QString dateTimeText(const QDateTime &moment, const Separators &separators)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString text;
    text.reserve(24);
    appendDigits(text, date.month(), 2);
    text += separators.date;
    appendDigits(text, date.day(), 2);
    text += separators.date;
    appendDigits(text, date.year(), 4);
    text += QLatin1Char(' ');
    appendDigits(text, time.hour(), 2);
    text += separators.time;
    appendDigits(text, time.minute(), 2);
    text += separators.time;
    appendDigits(text, time.second(), 2);
    return text;
}

// The value text of the current row's `column`; empty when the value cannot be exported, with
// the reason in `problem`.
QString valueText(const LinkTable &table, int column, const Separators &separators, QString &problem)
{
    const QString name = table.fieldName(column);
    switch (table.fieldKind(column)) {
    case LinkTable::FieldKind::Text: {
        const QString text = table.fieldAsString(name);
        if (text.isEmpty())
            return QString::fromLatin1(EmptyText);
        if (!XmlRules::isText(text))
            problem = QStringLiteral("%1 holds a character that XML cannot carry").arg(name);
        return text;
    }
    case LinkTable::FieldKind::AutoIncrement: {
        const qlonglong value = table.fieldAsString(name).toLongLong();
        return value < 1 ? QString::fromLatin1(NotPositiveText) : QString::number(value);
    }
    case LinkTable::FieldKind::Float: {
        const double value = table.fieldAsFloat(name);
        if (!(value > 0))
            return QString::fromLatin1(NotPositiveText);
        return QString::number(value, 'g', FloatDigits).replace(QLatin1Char('.'), separators.decimal);
    }
    case LinkTable::FieldKind::Flag:
        if (table.fieldIsNull(name)) {
            problem = QStringLiteral("%1 holds no value").arg(name);
            return {};
        }
        return QString::fromLatin1(table.fieldAsBool(name) ? TrueText : FalseText);
    case LinkTable::FieldKind::DateTime: {
        if (table.fieldIsNull(name))
            return QString::fromLatin1(NullDateTimeText);
        const QDateTime moment = table.fieldAsDateTime(name);
        if (!moment.isValid())
            problem = QStringLiteral("%1 holds no valid date and time").arg(name);
        return dateTimeText(moment, separators);
    }
    case LinkTable::FieldKind::Blob:
        return QString::fromLatin1(BlobText);
    }
    problem = QStringLiteral("%1 is of a kind that cannot be exported").arg(name);
    return {};
}

// A carriage return goes out as a character reference: written raw, a reader would turn a
// CR LF pair into a lone line feed and the text would not read back as it is stored.
void writeText(QXmlStreamWriter &writer, const QString &text)
{
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(QLatin1Char('\r')); cr >= 0; cr = text.indexOf(QLatin1Char('\r'), from)) {
        writer.writeCharacters(QStringView(text).mid(from, cr - from).toString());
        writer.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    writer.writeCharacters(QStringView(text).mid(from).toString());
}

} // namespace

void ExportTableToXml(LinkTable &table, const QString &fileName, const QLocale &locale)
{
    if (!table.isOpen())
        fail(fileName, QStringLiteral("the link table is not open"));
    const QString rootName = QFileInfo(fileName).fileName();
    if (!XmlRules::isName(rootName))
        fail(fileName, QStringLiteral("\"%1\" is not a valid XML element name").arg(rootName));
    // Also through links: the saved document would take the place of the table's own file.
    const QString existing = QFileInfo(fileName).canonicalFilePath();
    if (!existing.isEmpty() && existing == QFileInfo(table.databasePath()).canonicalFilePath())
        fail(fileName, QStringLiteral("this is the link table itself"));

    const Separators separators(locale);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(fileName, file.errorString());
    // No declaration and no formatting: only the elements and their texts.
    QXmlStreamWriter writer(&file);
    writer.writeStartElement(rootName);
    int rowNumber = 0;
    for (table.GoFirst(); !table.AtEnd(); table.GoNext()) {
        ++rowNumber;
        writer.writeStartElement(QLatin1String(RowElement));
        for (int column = 0; column < table.fieldCount(); ++column) {
            const QString name = table.fieldName(column);
            if (!XmlRules::isName(name))
                fail(fileName, QStringLiteral("the column name \"%1\" is not a valid XML element name").arg(name));
            QString problem;
            const QString text = valueText(table, column, separators, problem);
            if (!problem.isEmpty())
                fail(fileName, QStringLiteral("row %1: %2").arg(rowNumber).arg(problem));
            writer.writeStartElement(name);
            writeText(writer, text);
            writer.writeEndElement();
        }
        writer.writeEndElement();
        if (writer.hasError())
            fail(fileName, file.errorString());
    }
    writer.writeEndElement();
    if (writer.hasError())
        fail(fileName, file.errorString());
    if (const QString reason = DurableSave::commit(file); !reason.isEmpty())
        fail(fileName, reason);
}

} // namespace XmlExport
