/*
 * Turns headers and entries into lines of compact JSON and back, and computer ids into file names
 * and back. Both decoders go through objectOf(), which checks length, UTF-8 and JSON before a key
 * is looked at. They then check the values one after another; the first that fails sets `error`
 * and ends the decoding, so a caller gets a complete value or none. The encoders check nothing, so
 * what they are given must already keep the decoders' rules to be readable again. No state is kept
 * between calls.
 */
#include "sync/SyncJournalFormat.h"

#include "platform/LinkRequest.h"
#include "store/LinkSchema.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr char JournalPrefix[] = "purlnote-";
constexpr char JournalSuffix[] = ".changes";
constexpr char SnapshotSuffix[] = ".snapshot";

// The keys of a line; any other key of an entry is kept as unknown.
constexpr char KeyFile[] = "purlnote";
constexpr char KeyFormat[] = "format";
constexpr char KeyGeneration[] = "generation";
constexpr char KeyComputer[] = "computer";
constexpr char KeyOp[] = "op";
constexpr char KeyRow[] = "row";
constexpr char KeyClock[] = "clock";
constexpr char KeyBy[] = "by";
constexpr char KeyLink[] = "link";
constexpr char KeyNote[] = "note";
constexpr char KeyComment[] = "comment";
constexpr char KeyEnscript[] = "enscript";
constexpr char KeyDisable[] = "disable";
constexpr char KeyHeaderType[] = "headerType";
constexpr char KeyTypeOfLink[] = "typeOfLink";
constexpr char KeyRegistered[] = "registered";

constexpr char FileChanges[] = "changes";
constexpr char FileSnapshot[] = "snapshot";
constexpr char OpNew[] = "NEW";
constexpr char OpEdit[] = "EDIT";
constexpr char OpDelete[] = "DELETE";

// Integers JSON numbers carry exactly.
constexpr qint64 MaxExactInteger = (1LL << 53) - 1;

// A key that encodeEntry() writes has to be listed here too, or decodeEntry() would keep it in
// `unknown` as well as in its own field.
const char *const KnownEntryKeys[] = {KeyOp, KeyRow, KeyClock, KeyBy, KeyLink, KeyNote, KeyComment, KeyEnscript,
                                      KeyDisable, KeyHeaderType, KeyTypeOfLink, KeyRegistered};

// Taken from the schema, so that the text limits in decodeEntry() follow the table's own
// definition.
int widthOf(const char *column)
{
    return LinkSchema::Columns[LinkSchema::position(column)].width;
}

// An empty optional is written as null, which decodeEntry() reads back as empty; 0 stays a value
// of its own.
QJsonValue nullable(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The length is checked first, so that an overlong line is neither decoded nor parsed.
std::optional<QJsonObject> objectOf(QByteArrayView line, QString &error)
{
    if (line.size() > SyncJournalFormat::MaxLineBytes) {
        error = SyncJournalFormat::tr("a line is longer than %1 bytes").arg(SyncJournalFormat::MaxLineBytes);
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the line an error instead of a wait for
    // more bytes. The conversion to QString is what runs the decoder: decode() alone is lazy, and
    // hasError() would have nothing to report.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(line));
    if (utf8.hasError()) {
        error = SyncJournalFormat::tr("a line is not valid UTF-8");
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &parse);
    // A valid document may also be an array, which has no keys to read, so it is refused here.
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = SyncJournalFormat::tr("a line is not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

// Accepts 0 to 2^53 - 1 without a fraction and leaves `out` alone otherwise. The range is tested
// before the cast, because casting a double that qint64 cannot hold is undefined. 1.5 is cast to
// 1, which differs from 1.5, so it is refused.
bool wholeNumber(const QJsonValue &value, qint64 &out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number < 0 || number > double(MaxExactInteger) || number != double(qint64(number)))
        return false;
    out = qint64(number);
    return true;
}

} // namespace

bool SyncJournalFormat::isId(const QString &text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return uuid.match(text).hasMatch();
}

QString SyncJournalFormat::journalName(const QString &computer)
{
    return QLatin1String(JournalPrefix) + computer + QLatin1String(JournalSuffix);
}

QString SyncJournalFormat::snapshotName(const QString &computer)
{
    return QLatin1String(JournalPrefix) + computer + QLatin1String(SnapshotSuffix);
}

// Takes off the prefix and one of the two suffixes, then requires what is left to be an id. A copy
// with words added to its name, such as "purlnote-<id> (1).changes", therefore counts as any other
// file.
QString SyncJournalFormat::computerOf(const QString &fileName)
{
    if (!fileName.startsWith(QLatin1String(JournalPrefix)))
        return {};
    // sizeof counts the closing NUL as well, hence the - 1: the prefix has 9 characters and a
    // sizeof of 10.
    QString id = fileName.mid(qsizetype(sizeof JournalPrefix) - 1);
    if (id.endsWith(QLatin1String(JournalSuffix)))
        id.chop(qsizetype(sizeof JournalSuffix) - 1);
    else if (id.endsWith(QLatin1String(SnapshotSuffix)))
        id.chop(qsizetype(sizeof SnapshotSuffix) - 1);
    else
        return {};
    return isId(id) ? id : QString();
}

// Compact JSON puts no line break between values and escapes those inside strings, so the "\n"
// added at the end is the only one and readers can split the file at it.
QByteArray SyncJournalFormat::encodeHeader(const Header &header)
{
    QJsonObject object;
    object.insert(QLatin1String(KeyFile), QLatin1String(header.kind == Kind::Changes ? FileChanges : FileSnapshot));
    object.insert(QLatin1String(KeyFormat), Format);
    object.insert(QLatin1String(KeyComputer), header.computer);
    // JSON numbers are doubles, so the generation is exact only up to MaxExactInteger, the limit
    // wholeNumber() sets on reading.
    object.insert(QLatin1String(KeyGeneration), double(header.generation));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray SyncJournalFormat::encodeEntry(const SyncEntry &entry)
{
    // Unknown fields first, so that none of them can stand in for one of ours.
    QJsonObject object = entry.unknown;
    const char *op = entry.op == SyncEntry::Op::New ? OpNew : entry.op == SyncEntry::Op::Edit ? OpEdit : OpDelete;
    object.insert(QLatin1String(KeyOp), QLatin1String(op));
    object.insert(QLatin1String(KeyRow), entry.row);
    // Written as [wall, count]: the clock {5000, 2} becomes [5000,2].
    object.insert(QLatin1String(KeyClock), QJsonArray{double(entry.clock.wall), double(entry.clock.count)});
    object.insert(QLatin1String(KeyBy), entry.computer);
    // A deletion carries only its operation, row, clock and computer, besides any unknown fields.
    if (!entry.deleted()) {
        const SyncFields &f = entry.fields;
        object.insert(QLatin1String(KeyLink), f.link);
        object.insert(QLatin1String(KeyNote), f.note);
        object.insert(QLatin1String(KeyComment), f.comment);
        object.insert(QLatin1String(KeyEnscript), nullable(f.enscript));
        object.insert(QLatin1String(KeyDisable), nullable(f.disable));
        object.insert(QLatin1String(KeyHeaderType), nullable(f.headerType));
        object.insert(QLatin1String(KeyTypeOfLink), nullable(f.typeOfLink));
        object.insert(QLatin1String(KeyRegistered),
                      f.registered.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(f.registered));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<SyncJournalFormat::Header> SyncJournalFormat::decodeHeader(QByteArrayView line, QString &error)
{
    const std::optional<QJsonObject> object = objectOf(line, error);
    if (!object)
        return std::nullopt;
    Header header;
    // A missing key or a value that is no string gives an empty text here, which matches neither
    // kind.
    const QString kind = object->value(QLatin1String(KeyFile)).toString();
    if (kind == QLatin1String(FileChanges))
        header.kind = Kind::Changes;
    else if (kind == QLatin1String(FileSnapshot))
        header.kind = Kind::Snapshot;
    else {
        error = tr("it does not begin with a Purlnote header");
        return std::nullopt;
    }
    qint64 format = 0;
    if (!wholeNumber(object->value(QLatin1String(KeyFormat)), format) || format < 1) {
        error = tr("its header has no format");
        return std::nullopt;
    }
    // Tested before the computer and the generation, so that a newer file is reported as newer
    // even if those have changed their form.
    if (format > Format) {
        error = tr("it was written in format %1 by a newer Purlnote; this one reads format %2").arg(format).arg(Format);
        return std::nullopt;
    }
    header.computer = object->value(QLatin1String(KeyComputer)).toString();
    if (!isId(header.computer) || !wholeNumber(object->value(QLatin1String(KeyGeneration)), header.generation)) {
        error = tr("its header names no computer or generation");
        return std::nullopt;
    }
    return header;
}

std::optional<SyncEntry> SyncJournalFormat::decodeEntry(QByteArrayView line, qint64 wallNow, QString &error)
{
    const std::optional<QJsonObject> found = objectOf(line, error);
    if (!found)
        return std::nullopt;
    const QJsonObject &object = *found;
    SyncEntry entry;
    const QString op = object.value(QLatin1String(KeyOp)).toString();
    if (op == QLatin1String(OpNew))
        entry.op = SyncEntry::Op::New;
    else if (op == QLatin1String(OpEdit))
        entry.op = SyncEntry::Op::Edit;
    else if (op == QLatin1String(OpDelete))
        entry.op = SyncEntry::Op::Delete;
    else {
        error = tr("an entry has no known operation");
        return std::nullopt;
    }
    entry.row = object.value(QLatin1String(KeyRow)).toString();
    entry.computer = object.value(QLatin1String(KeyBy)).toString();
    if (!isId(entry.row) || !isId(entry.computer)) {
        error = tr("an entry names no row or computer");
        return std::nullopt;
    }
    // A value that is no array gives an empty one, which the size test refuses.
    const QJsonArray clock = object.value(QLatin1String(KeyClock)).toArray();
    if (clock.size() != 2 || !wholeNumber(clock.at(0), entry.clock.wall) || !wholeNumber(clock.at(1), entry.clock.count)) {
        error = tr("an entry has no clock");
        return std::nullopt;
    }
    // A lead of exactly MaxClockLeadMs still passes: with wallNow at 1000000 the latest wall
    // accepted is 87400000. Clocks in the past have no limit, since a change may arrive long after
    // it was made.
    if (entry.clock.wall > wallNow + MaxClockLeadMs) {
        error = tr("an entry's clock is more than a day ahead of this computer's");
        return std::nullopt;
    }
    if (!entry.deleted()) {
        SyncFields &f = entry.fields;
        // The three helpers share one rule: a null or missing key leaves the field empty, a value
        // of the right kind is taken, and any other kind refuses the whole entry.
        const auto text = [&](const char *key, QString &out) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isNull() || value.isUndefined())
                return true;
            if (!value.isString())
                return false;
            out = value.toString();
            return true;
        };
        const auto flag = [&](const char *key, std::optional<bool> &out) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isBool())
                out = value.toBool();
            return value.isBool() || value.isNull() || value.isUndefined();
        };
        const auto number = [&](const char *key, std::optional<double> &out) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isDouble())
                out = value.toDouble();
            return value.isDouble() || value.isNull() || value.isUndefined();
        };
        if (!text(KeyLink, f.link) || !text(KeyNote, f.note) || !text(KeyComment, f.comment)
            || !text(KeyRegistered, f.registered) || !flag(KeyEnscript, f.enscript) || !flag(KeyDisable, f.disable)
            || !number(KeyHeaderType, f.headerType) || !number(KeyTypeOfLink, f.typeOfLink)) {
            error = tr("an entry has a field of the wrong kind");
            return std::nullopt;
        }
        // A link of spaces alone counts as empty, but the text itself is kept untrimmed.
        if (f.link.trimmed().isEmpty() || LinkRequest::hasControlCharacter(f.link)) {
            error = tr("an entry's link is empty or holds a control character");
            return std::nullopt;
        }
        // size() counts UTF-16 units, of which one character can take two, so the limit is twice
        // the column's width: a width of 100 lets 200 units through.
        if (f.link.size() > 2 * widthOf("Link") || f.note.size() > 2 * widthOf("MemoData")
            || f.comment.size() > 2 * widthOf("Comments") || f.registered.size() > 64) {
            error = tr("an entry's text is longer than the table stores");
            return std::nullopt;
        }
    }
    // Done for deletions too. encodeEntry() puts these keys back into the line, so an entry passed
    // on by this program keeps them.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::none_of(std::begin(KnownEntryKeys), std::end(KnownEntryKeys),
                         [&](const char *known) { return it.key() == QLatin1String(known); }))
            entry.unknown.insert(it.key(), it.value());
    }
    return entry;
}
