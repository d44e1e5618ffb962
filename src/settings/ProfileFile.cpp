/*
 * Reads and writes single values in an INI-style text file, found by section and key without
 * regard to case. load splits the file into lines, each kept as bytes with its own line break.
 * Reads go through rawValue, and the typed ones convert its text; writes go through writeString,
 * which changes or adds lines and has store write the whole file back. Parsed content lasts for
 * one call only, so a later read sees what is in the file by then. Reads fall back to the caller's
 * default, while writes report failure by throwing.
 */
#include "settings/ProfileFile.h"

#include "platform/AppError.h"
#include "platform/AtomicFile.h"

#include <QCoreApplication>
#include <QFile>

#include <limits>

namespace {

// Counted in UTF-16 units, as QString counts, not in bytes of the file.
constexpr qsizetype MaxTextLength = 2047;
constexpr qsizetype MaxHexDigits = 8;
const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");
const QByteArray DefaultLineBreak("\n");

QString decode(const QByteArray &line)
{
    return QString::fromUtf8(line).trimmed();
}

// "[name]" gives name; the last "]" closes it, as in files edited by hand.
std::optional<QString> sectionName(const QByteArray &line)
{
    const QString text = decode(line);
    if (!text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    // In "[a]b]" the last bracket is at index 4, so the three characters from index 1 give "a]b".
    return text.mid(1, close - 1).trimmed();
}

struct KeyLine
{
    QString key;
    QString value;
};

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". Lines without "=" or with
// nothing before it are no entries. A leading ";" has no special meaning: ";x=1" is an entry with
// the key ";x".
std::optional<KeyLine> keyLine(const QByteArray &line)
{
    const QString text = decode(line);
    if (text.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return std::nullopt;
    return KeyLine{text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Takes off one pair of matching quotes, which lets a value keep spaces at its ends. A lone quote
// character is too short to be a pair and stays.
QString unquoted(const QString &value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

QString limited(const QString &text)
{
    if (text.size() <= MaxTextLength)
        return text;
    qsizetype length = MaxTextLength;
    // When the cut would fall inside a surrogate pair, the text ends one unit earlier, at 2046, so
    // that no half character is left.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

bool isDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

std::optional<int> parseHex(QStringView digits)
{
    // Eight digits fill the 32 bits exactly, so the shift below never pushes a digit out.
    if (digits.isEmpty() || digits.size() > MaxHexDigits)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        quint32 digit = 0;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    // Eight digits may carry the sign bit: system colours are stored that way.
    return static_cast<int>(value);
}

std::optional<int> parseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // The limit is 2147483648, one above the largest int, so that "-2147483648" can pass. Testing
    // after each digit keeps the 64-bit sum far from overflow however long the text is; the check
    // after the loop then refuses the same number without a minus.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 magnitude = 0;
    for (const QChar c : text) {
        if (!isDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// "$1F", "0x1F" and "x1F" all give 31. The whole text must be a number: "12px" gives nothing, and
// so does "-$1F", since a sign is accepted only before decimal digits.
std::optional<int> parseInteger(const QString &text)
{
    QStringView rest(text);
    while (!rest.isEmpty() && (rest.front() == QLatin1Char(' ') || rest.front() == QLatin1Char('\t')))
        rest = rest.mid(1);
    if (rest.startsWith(QLatin1Char('$')))
        return parseHex(rest.mid(1));
    if (rest.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return parseHex(rest.mid(2));
    if (rest.startsWith(QLatin1Char('x'), Qt::CaseInsensitive))
        return parseHex(rest.mid(1));
    return parseDecimal(rest);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Names that would read back as something else, or values that would add lines of their own.
bool writable(const QString &section, const QString &key, const QString &value)
{
    return !section.trimmed().isEmpty() && !key.trimmed().isEmpty()
        && section == section.trimmed() && key == key.trimmed()
        && !section.contains(QLatin1Char(']')) && !key.contains(QLatin1Char('='))
        && !key.startsWith(QLatin1Char('[')) && !hasLineBreak(section) && !hasLineBreak(key)
        && !hasLineBreak(value);
}

} // namespace

ProfileFile::ProfileFile(const QString &path)
    : m_path(path)
{
}

// A file that does not exist gives empty content, so a first write can create it; nullopt means
// that the file is there but could not be read.
std::optional<ProfileFile::Content> ProfileFile::load() const
{
    Content content;
    QFile file(m_path);
    if (!file.exists())
        return content;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;

    // Left in place, the mark would stand before the "[" of a first header and hide that section.
    // It is kept aside for store to put back.
    if (data.startsWith(Utf8ByteOrderMark)) {
        content.byteOrderMark = Utf8ByteOrderMark;
        data.remove(0, Utf8ByteOrderMark.size());
    }
    for (qsizetype start = 0; start < data.size();) {
        const qsizetype end = data.indexOf('\n', start);
        Line line;
        if (end < 0) {
            line.text = data.mid(start);
            start = data.size();
        } else {
            line.text = data.mid(start, end - start);
            line.lineBreak = DefaultLineBreak;
            start = end + 1;
        }
        // "a=1\r\n" becomes the text "a=1" with the break "\r\n". A final "\r" with no "\n" after
        // it stays in the text, so storing gives back the same bytes.
        if (line.text.endsWith('\r') && !line.lineBreak.isEmpty()) {
            line.text.chop(1);
            line.lineBreak.prepend('\r');
        }
        content.lines.append(std::move(line));
    }
    return content;
}

// The new line copies the break of the line before it. Adding "b=2" at the end of "[s]\r\na=1"
// first completes the old last line, giving "[s]\r\na=1\r\nb=2\r\n". The index may run from 0 to
// the number of lines.
void ProfileFile::Content::insert(qsizetype index, const QByteArray &text)
{
    QByteArray lineBreak = DefaultLineBreak;
    if (index > 0) {
        Line &before = lines[index - 1];
        if (before.lineBreak.isEmpty()) {
            // The last line had none: take the break of the first line, as the file's own.
            before.lineBreak = lines.front().lineBreak.isEmpty() ? DefaultLineBreak : lines.front().lineBreak;
        }
        lineBreak = before.lineBreak;
    }
    lines.insert(index, Line{text, lineBreak});
}

void ProfileFile::store(const Content &content) const
{
    // Lines that were not changed go back as the bytes that were read, even where they are not
    // valid UTF-8, because decoding works on copies.
    QByteArray data = content.byteOrderMark;
    for (const Line &line : content.lines)
        data += line.text + line.lineBreak;

    AtomicFile file(m_path);
    if (!file.open() || file.device().write(data) != data.size() || !file.commit())
        throwWriteError();
}

void ProfileFile::throwWriteError() const
{
    throw AppError(QCoreApplication::translate("ProfileFile", "Unable to write to %1").arg(m_path));
}

// Gives nullopt for an unreadable file as well as for a missing section or key. A key with nothing
// after "=" is found, and gives an empty string.
std::optional<QString> ProfileFile::rawValue(const QString &section, const QString &key) const
{
    const std::optional<Content> content = load();
    if (!content)
        return std::nullopt;
    bool inSection = false;
    bool sectionSeen = false;
    for (const Line &line : content->lines) {
        if (const auto name = sectionName(line.text)) {
            // Only the first section of that name counts, as for writes.
            if (inSection)
                return std::nullopt;
            inSection = !sectionSeen && sameName(*name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        // The first matching key wins, the same one that writeString would change.
        if (const auto entry = keyLine(line.text); entry && sameName(entry->key, key))
            return limited(unquoted(entry->value));
    }
    return std::nullopt;
}

QString ProfileFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return rawValue(section, key).value_or(defaultValue);
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const std::optional<QString> text = rawValue(section, key);
    if (!text)
        return defaultValue;
    // Text that is not an integer counts as missing and gives the default.
    return parseInteger(*text).value_or(defaultValue);
}

bool ProfileFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    // Any number but 0 is true. Words such as "true" are not numbers and give the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (!writable(section, key, value))
        throwWriteError();
    // A file we cannot read must not be replaced by one holding only this key.
    std::optional<Content> content = load();
    if (!content)
        throwWriteError();
    QList<Line> &lines = content->lines;

    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        if (const auto name = sectionName(lines.at(i).text); name && sameName(*name, section))
            header = i;
    }

    // Each insert asks for the size anew, so the key lands after the header just added.
    if (header < 0) {
        content->insert(lines.size(), QStringLiteral("[%1]").arg(section).toUtf8());
        content->insert(lines.size(), (key + QLatin1Char('=') + value).toUtf8());
        store(*content);
        return;
    }

    // Moves past each entry, so a new key follows the section's last one. With "[a]", "x=1", an
    // empty line and "[b]", it ends at 2 and the empty line still separates the sections.
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < lines.size() && !sectionName(lines.at(i).text); ++i) {
        const auto entry = keyLine(lines.at(i).text);
        if (!entry)
            continue;
        if (sameName(entry->key, key)) {
            // Keep the key as the file spells it.
            lines[i].text = (entry->key + QLatin1Char('=') + value).toUtf8();
            store(*content);
            return;
        }
        insertAt = i + 1;
    }
    content->insert(insertAt, (key + QLatin1Char('=') + value).toUtf8());
    store(*content);
}

void ProfileFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
