#include "store/LinkTable.h"

#include "store/CaseBlindNeedle.h"
#include "store/DatabaseError.h"
#include "store/LinkCache.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Date-times are held as local time in ISO 8601 text without a zone, which SQLite's own date
// functions read as well.
constexpr char DateTimeFormat[] = "yyyy-MM-dd'T'HH:mm:ss.zzz";

[[noreturn]] void fail(const QString &message)
{
    throw DatabaseError(QString::fromLatin1(LinkSchema::TableName) + QStringLiteral(": ") + message);
}

// The first `width` characters of `text`; a surrogate pair is one character and is never split.
QString cutToWidth(const QString &text, int width)
{
    qsizetype units = 0;
    for (int characters = 0; characters < width && units < text.size(); ++characters) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
            && text.at(units + 1).isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

bool isNumeric(LinkTable::FieldKind kind)
{
    return kind == LinkTable::FieldKind::AutoIncrement || kind == LinkTable::FieldKind::Float
        || kind == LinkTable::FieldKind::Flag;
}

// A stored date-time as written by setFieldDateTime, read without the general parser where
// it has that exact form, since a walk reads one for every row. `zone` is the system's: a
// local-time QDateTime asks the C library, which looks at the zone file on every call.
QDateTime parseDateTime(const QString &text, const QTimeZone &zone)
{
    const auto digits = [&text](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (text.size() == 23 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T'
        && text.at(13) == u':' && text.at(16) == u':' && text.at(19) == u'.') {
        const QDate date(digits(0, 4), digits(5, 2), digits(8, 2));
        const QTime time(digits(11, 2), digits(14, 2), digits(17, 2), digits(20, 3));
        if (date.isValid() && time.isValid())
            return zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time);
    }
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    return zone.isValid() ? parsed.toTimeZone(zone) : parsed.toLocalTime();
}

const QVariant NullValue;

// Beyond this the largest ID says little about the row count (IDs given by another program).
constexpr qlonglong MaxReservedRows = 1 << 24;
// Address space set aside for the UTF-8 of each Link while the rows are read: more than most
// links need, so the buffer is seldom moved; pages never written cost no memory.
constexpr qlonglong ReservedBytesPerLink = 64;

// A large table's keys are read in ID ranges side by side, each on a connection of its own:
// the scan is bound by walking the file's pages, which parallel readers share out.
// Below this the threads and connections cost about what they save.
constexpr qlonglong ParallelKeysFromRows = 1 << 16;
constexpr unsigned MostKeyReaders = 4;
// A filter scans every column of every row, so it shares out further.
constexpr unsigned MostFilterReaders = 8;

// The keys of some rows as they are read: IDs, hashes of the folded links and, for the cache,
// every link's UTF-8 one after another with where each ends.
struct KeyRows
{
    QList<qlonglong> ids;
    QList<quint32> hashes;
    QByteArray texts;
    QList<qsizetype> ends;
};

void readKeyRows(SqliteStatement &statement, bool withTexts, KeyRows &into)
{
    while (statement.step()) {
        into.ids.append(statement.columnInt64(0));
        const QByteArrayView link = statement.columnUtf8(1);
        bool ascii = true;
        const quint32 hash = LinkIndex::hashOfUtf8(link.data(), link.size(), &ascii);
        into.hashes.append(ascii ? hash : LinkIndex::hashOf(QString::fromUtf8(link)));
        if (withTexts) {
            into.texts.append(link);
            into.ends.append(into.texts.size());
        }
    }
}

void readKeyRange(SqliteDatabase &db, qlonglong after, qlonglong upTo, bool withTexts, KeyRows &into)
{
    SqliteStatement statement = db.prepare(LinkSchema::selectKeysInRangeStatement());
    statement.bind(1, after);
    statement.bind(2, upTo);
    readKeyRows(statement, withTexts, into);
}

// Reads (0, bound] in `readers` ranges, the first on `db`, the others on their own connections
// to `path`, and appends them in ID order. False when a reader failed; `into` is then unusable.
bool readKeysSideBySide(SqliteDatabase &db, const QString &path, qlonglong bound, unsigned readers,
                        bool withTexts, KeyRows &into)
{
    std::vector<KeyRows> parts(readers);
    std::vector<std::exception_ptr> failures(readers);
    const auto edge = [bound, readers](unsigned part) { return bound * part / readers; };
    // Sized here, so the readers fill memory of this thread's heap rather than growing heaps of
    // their own, which would outlive them in the resident size.
    for (unsigned part = 0; part < readers; ++part) {
        const qlonglong rows = edge(part + 1) - edge(part) + 1;
        parts[part].ids.reserve(rows);
        parts[part].hashes.reserve(rows);
        if (withTexts) {
            parts[part].ends.reserve(rows);
            parts[part].texts.reserve(rows * ReservedBytesPerLink);
        }
    }
    std::vector<std::thread> threads;
    threads.reserve(readers - 1);
    for (unsigned part = 1; part < readers; ++part) {
        threads.emplace_back([&, part] {
            try {
                SqliteDatabase own(path, SqliteDatabase::OpenMode::ExistingFile);
                readKeyRange(own, edge(part), edge(part + 1), withTexts, parts[part]);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        });
    }
    try {
        readKeyRange(db, edge(0), edge(1), withTexts, parts[0]);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread &thread : threads)
        thread.join();
    if (std::any_of(failures.cbegin(), failures.cend(), [](const std::exception_ptr &failure) { return bool(failure); }))
        return false;
    for (const KeyRows &part : parts) {
        into.ids.append(part.ids);
        into.hashes.append(part.hashes);
        const qsizetype offset = into.texts.size();
        into.texts.append(part.texts);
        for (const qsizetype end : part.ends)
            into.ends.append(offset + end);
    }
    return true;
}

} // namespace

LinkTable::LinkTable() = default;

LinkTable::~LinkTable()
{
    close();
}

void LinkTable::open(const QString &databasePath, LinkCache *links)
{
    close();
    // Opened without the right to create, and only read until the table has been found, so a
    // file that is not our database is left exactly as it was. Preparing the one-row read
    // checks that every column is there.
    m_db = std::make_unique<SqliteDatabase>(databasePath, SqliteDatabase::OpenMode::ExistingFile);
    try {
        m_selectRow = m_db->prepareKept(LinkSchema::selectRowStatement());
        m_selectRows = m_db->prepareKept(LinkSchema::selectRowsFromStatement());
        // Recorded now: a dialog may later make another folder current, and large tables'
        // keys are read on further connections to the same file.
        m_databasePath = QFileInfo(databasePath).absoluteFilePath();
        LinkCache read;
        readKeys(links ? &read : nullptr);
        // The write-ahead log lets a posted row commit while an export reads (SqliteDatabase);
        // FULL syncs log and file on every commit, so a posted row survives a crash or power
        // loss. Writes are rare user edits, so the cost does not matter.
        m_db->useWriteAheadLog();
        m_db->exec("PRAGMA synchronous = FULL");
        if (links)
            *links = std::move(read);
    } catch (...) {
        close();
        throw;
    }
}

void LinkTable::close()
{
    dropPending();
    dropHeldRows();
    // Kept statements must go before their connection.
    m_selectRow.reset();
    m_selectRows.reset();
    m_db.reset();
    m_databasePath.clear();
    m_ids.clear();
    m_hashes.clear();
    m_index.clear();
    m_position = 0;
}

bool LinkTable::isOpen() const
{
    return m_db != nullptr;
}

QString LinkTable::databasePath() const
{
    return m_databasePath;
}

void LinkTable::GoFirst()
{
    if (!isOpen())
        return;
    postOrDropPending();
    m_position = 0;
}

void LinkTable::GoNext()
{
    if (!isOpen())
        return;
    postOrDropPending();
    if (m_position < m_ids.size())
        ++m_position;
}

void LinkTable::GoToEnd()
{
    if (!isOpen())
        return;
    postOrDropPending();
    m_position = m_ids.size();
}

bool LinkTable::AtEnd() const
{
    return m_state != EditState::Inserting && m_position >= m_ids.size();
}

int LinkTable::RowCount() const
{
    return int(m_ids.size());
}

int LinkTable::RowNumber() const
{
    if (m_state == EditState::Inserting || m_position >= m_ids.size())
        return -1;
    return int(m_position) + 1;
}

bool LinkTable::LocateLink(const QString &link)
{
    if (!isOpen())
        return false;
    postOrDropPending();
    int found = -1;
    try {
        // Each candidate's Link is read from the file; the found row's columns stay held for
        // the reads that follow.
        found = m_index.first(LinkIndex::hashOf(link), [this, &link](int position) {
            const QString stored = rowAt(position).at(LinkSchema::LinkColumn).toString();
            return stored.size() == link.size() && stored.compare(link, Qt::CaseInsensitive) == 0;
        });
    } catch (const DatabaseError &) {
        return false;  // a failed search counts as not found
    }
    if (found < 0)
        return false;
    m_position = found;
    return true;
}

bool LinkTable::LocateId(qlonglong id)
{
    if (!isOpen())
        return false;
    postOrDropPending();
    const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
    if (at == m_ids.cend() || *at != id)
        return false;
    m_position = at - m_ids.cbegin();
    return true;
}

qlonglong LinkTable::RowId() const
{
    return RowNumber() < 0 ? 0 : currentId();
}

namespace {

// A row of the columns in schema order into a record.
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
    static_assert(std::min({ HeaderType, TypeOfLink, Enscript, Disable, MemoData, Comments, DateRegistered,
                             Picture }) >= 0);
    const auto number = [&statement](int column) -> std::optional<double> {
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
    record.hasPicture = !statement.columnIsNull(Picture);
    return record;
}

} // namespace

void LinkTable::forEachRow(const std::function<void(const LinkRecord &)> &visit) const
{
    if (!isOpen())
        return;
    SqliteStatement statement = m_db->prepare(LinkSchema::selectAllStatement());
    const QTimeZone zone = QTimeZone::systemTimeZone();
    while (statement.step())
        visit(recordOf(statement, zone));
}

QList<LinkRecord> LinkTable::readRows(qlonglong fromId, int count) const
{
    QList<LinkRecord> rows;
    if (!isOpen() || count <= 0)
        return rows;
    // Reset at once in every case, so no read stays open on the file between calls.
    struct Rearm
    {
        SqliteStatement &statement;
        ~Rearm() { statement.reset(); }
    } rearm { *m_selectRows };
    m_selectRows->bind(1, fromId);
    m_selectRows->bind(2, qlonglong(count));
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    rows.reserve(count);
    while (m_selectRows->step())
        rows.append(recordOf(*m_selectRows, zone));
    return rows;
}

qlonglong LinkTable::findLink(const QString &link, const std::function<bool(qlonglong)> &accept) const
{
    if (!isOpen())
        return 0;
    const int found = m_index.first(LinkIndex::hashOf(link), [this, &link, &accept](int position) {
        const qlonglong id = m_ids.at(position);
        if (!accept(id))
            return false;
        const QList<LinkRecord> row = readRows(id, 1);
        return !row.isEmpty() && row.first().id == id && row.first().link.size() == link.size()
            && row.first().link.compare(link, Qt::CaseInsensitive) == 0;
    });
    return found < 0 ? 0 : m_ids.at(found);
}

QList<qlonglong> LinkTable::idsContaining(const QString &text) const
{
    if (!isOpen() || m_ids.isEmpty())
        return {};
    const CaseBlindNeedle needle(text);
    const QByteArray id = LinkSchema::Columns[LinkSchema::IdColumn].name;
    const QByteArray sql = "SELECT " + id + ", Link, MemoData, Comments FROM " + LinkSchema::TableName + " WHERE " + id
        + " > ?1 AND " + id + " <= ?2 ORDER BY " + id;
    const auto scan = [&needle, &sql](SqliteDatabase &db, qlonglong after, qlonglong upTo, QList<qlonglong> &into) {
        SqliteStatement statement = db.prepare(sql);
        statement.bind(1, after);
        statement.bind(2, upTo);
        while (statement.step()) {
            if (needle.foundIn(statement.columnUtf8(1)) || needle.foundIn(statement.columnUtf8(2))
                || needle.foundIn(statement.columnUtf8(3)))
                into.append(statement.columnInt64(0));
        }
    };
    // A large table is scanned in ranges of equal row counts side by side, each on a
    // connection of its own, as its keys are read at opening; the ranges end at held IDs.
    const qsizetype rows = m_ids.size();
    const unsigned readers = rows >= ParallelKeysFromRows && !m_databasePath.isEmpty()
        ? std::min(MostFilterReaders, std::max(1U, std::thread::hardware_concurrency()))
        : 1;
    std::vector<qlonglong> edges{m_ids.first() - 1};
    for (unsigned part = 1; part < readers; ++part)
        edges.push_back(m_ids.at(rows * part / readers - 1));
    edges.push_back(std::numeric_limits<qlonglong>::max());
    std::vector<QList<qlonglong>> parts(readers);
    std::vector<std::exception_ptr> failures(readers);
    const auto scanPart = [&](unsigned part) {
        try {
            if (readers == 1) {
                scan(*m_db, edges[part], edges[part + 1], parts[part]);
                return;
            }
            SqliteDatabase own(m_databasePath, SqliteDatabase::OpenMode::ExistingFile);
            // Pages mapped rather than copied in: the scan reads each once, and the mapping
            // goes with the connection.
            own.exec("PRAGMA mmap_size = 1073741824");
            scan(own, edges[part], edges[part + 1], parts[part]);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned part = 1; part < readers; ++part)
        threads.emplace_back(scanPart, part);
    scanPart(0);
    for (std::thread &thread : threads)
        thread.join();
    // A reader's own connection can find the file busy (another one opening it, say) where the
    // table's connection, holding it open, would not: its range is then read there.
    for (unsigned part = 0; part < readers; ++part) {
        if (!failures[part])
            continue;
        if (readers == 1)
            std::rethrow_exception(failures[part]);
        parts[part].clear();
        scan(*m_db, edges[part], edges[part + 1], parts[part]);
    }
    QList<qlonglong> ids;
    for (const QList<qlonglong> &part : parts)
        ids.append(part);
    return ids;
}

QString LinkTable::fieldAsString(const QString &column) const
{
    const QVariant &v = value(column);
    if (!v.isValid())
        return {};
    if (fieldKind(columnIndex(column)) == FieldKind::Flag)
        return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

bool LinkTable::fieldAsBool(const QString &column) const
{
    if (!isNumeric(fieldKind(columnIndex(column))))
        fail(QStringLiteral("Field '%1' cannot be read as a flag").arg(column));
    return value(column).toDouble() != 0;
}

QDateTime LinkTable::fieldAsDateTime(const QString &column) const
{
    if (fieldKind(columnIndex(column)) != FieldKind::DateTime)
        fail(QStringLiteral("Field '%1' cannot be read as a date-time").arg(column));
    const QVariant &v = value(column);
    if (!v.isValid())
        return {};
    return parseDateTime(v.toString(), QTimeZone());
}

double LinkTable::fieldAsFloat(const QString &column) const
{
    if (!isNumeric(fieldKind(columnIndex(column))))
        fail(QStringLiteral("Field '%1' cannot be read as a number").arg(column));
    return value(column).toDouble();
}

bool LinkTable::fieldIsNull(const QString &column) const
{
    return !value(column).isValid();
}

void LinkTable::setFieldString(const QString &column, const QString &text)
{
    QVariant &target = writableValue(column, FieldKind::Text);
    target = cutToWidth(text, LinkSchema::Columns[columnIndex(column)].width);
}

void LinkTable::setFieldBool(const QString &column, bool flag)
{
    writableValue(column, FieldKind::Flag) = qlonglong(flag ? 1 : 0);
}

void LinkTable::setFieldDateTime(const QString &column, const QDateTime &dateTime)
{
    QVariant &target = writableValue(column, FieldKind::DateTime);
    if (dateTime.isValid())
        target = dateTime.toLocalTime().toString(QString::fromLatin1(DateTimeFormat));
    else
        target = QVariant();
}

void LinkTable::BeginInsert()
{
    requireOpen();
    postOrDropPending();
    m_pending = Row(LinkSchema::Columns.size());
    m_pendingModified = false;
    m_state = EditState::Inserting;
}

void LinkTable::BeginEdit()
{
    requireOpen();
    postOrDropPending();
    if (!hasCurrentRow())
        fail(QStringLiteral("No current record"));
    m_pending = currentRow();
    m_pendingModified = false;
    m_state = EditState::Editing;
}

void LinkTable::PostRow()
{
    if (m_state == EditState::Inserting)
        insertPending();
    else if (m_state == EditState::Editing)
        updatePending();
}

void LinkTable::CancelRow()
{
    dropPending();
}

void LinkTable::DeleteRow()
{
    requireOpen();
    if (m_state == EditState::Inserting) {
        // The current row is the unstored new one: deleting it is dropping it.
        dropPending();
        return;
    }
    postOrDropPending();
    if (!hasCurrentRow())
        fail(QStringLiteral("No current record"));
    const qlonglong id = currentId();
    m_db->writeInTransaction([this, id] {
        SqliteStatement statement = m_db->prepare(LinkSchema::deleteStatement());
        statement.bind(LinkSchema::IdColumn + 1, id);
        statement.step();
    });
    m_index.remove(int(m_position), m_hashes.at(m_position));
    m_ids.removeAt(m_position);
    m_hashes.removeAt(m_position);
    m_index.closeGap(int(m_position));
    dropHeldRows();
    // On the following row, or on the new last row when the last one went.
    if (m_position >= m_ids.size() && m_position > 0)
        --m_position;
}

void LinkTable::RereadRows()
{
    requireOpen();
    postOrDropPending();
    // The columns held for one row are read again when next asked for.
    dropHeldRows();
    // Every change made through this table is already held; only a commit by another
    // connection (which data_version counts) makes the held keys stale.
    if (m_db->dataVersion() == m_dataVersion)
        return;
    const bool onRow = hasCurrentRow();
    const qlonglong id = onRow ? currentId() : 0;
    readKeys(nullptr);
    if (onRow) {
        // Stay on the same row by its ID; if it is gone, on the row that took its place.
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
        m_position = std::min(at - m_ids.cbegin(), std::max<qsizetype>(m_ids.size() - 1, 0));
    } else {
        m_position = m_ids.size();
    }
}

int LinkTable::fieldCount() const
{
    return int(LinkSchema::Columns.size());
}

QString LinkTable::fieldName(int index) const
{
    return QString::fromLatin1(LinkSchema::Columns.at(index).name);
}

LinkTable::FieldKind LinkTable::fieldKind(int index) const
{
    return LinkSchema::Columns.at(index).kind;
}

void LinkTable::requireOpen() const
{
    if (!isOpen())
        fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

int LinkTable::columnIndex(const QString &column) const
{
    for (int i = 0; i < fieldCount(); ++i) {
        // Case folding maps each character to one of the same length, so other lengths never match.
        const QLatin1String name(LinkSchema::Columns[i].name);
        if (column.size() == name.size() && column.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    fail(QStringLiteral("Field '%1' not found").arg(column));
}

bool LinkTable::hasCurrentRow() const
{
    return m_position < m_ids.size();
}

qlonglong LinkTable::currentId() const
{
    return m_ids.at(m_position);
}

const LinkTable::Row &LinkTable::rowAt(qsizetype position) const
{
    const qlonglong id = m_ids.at(position);
    const qsizetype previous = std::exchange(m_lastRead, position);
    if (m_currentId == id)
        return m_current;
    const qsizetype inBlock = position - m_blockStart;
    if (inBlock >= 0 && inBlock < m_block.size() && m_block.at(inBlock).at(LinkSchema::IdColumn).toLongLong() == id)
        return m_block.at(inBlock);
    if (position == previous + 1) {
        // The row after the one read last: a walk, so the rows ahead are read with it.
        readBlock(position);
        if (!m_block.isEmpty() && m_blockStart == position)
            return m_block.at(0);
    }
    Row row = keysOnlyRow(id);
    {
        // Reset at once in every case, so no read stays open on the file between calls.
        struct Rearm
        {
            SqliteStatement &statement;
            ~Rearm() { statement.reset(); }
        } rearm { *m_selectRow };
        m_selectRow->bind(LinkSchema::IdColumn + 1, id);
        if (m_selectRow->step()) {
            for (int i = 0; i < row.size(); ++i)
                row[i] = m_selectRow->column(i);
        }
        // Else deleted by another connection since the keys were read: only its ID is left.
    }
    m_current = std::move(row);
    m_currentId = id;
    return m_current;
}

void LinkTable::readBlock(qsizetype position) const
{
    constexpr qsizetype BlockRows = 256;
    const qsizetype end = std::min(position + BlockRows, m_ids.size());
    QList<Row> block;
    block.reserve(end - position);
    {
        struct Rearm
        {
            SqliteStatement &statement;
            ~Rearm() { statement.reset(); }
        } rearm { *m_selectRows };
        m_selectRows->bind(1, m_ids.at(position));
        m_selectRows->bind(2, qlonglong(end - position));
        qsizetype next = position;
        while (next < end && m_selectRows->step()) {
            const qlonglong id = m_selectRows->columnInt64(LinkSchema::IdColumn);
            // Rows another connection deleted keep only their ID; rows it added are not ours.
            for (; next < end && m_ids.at(next) < id; ++next)
                block.append(keysOnlyRow(m_ids.at(next)));
            if (next < end && m_ids.at(next) == id) {
                Row row(LinkSchema::Columns.size());
                for (int i = 0; i < row.size(); ++i)
                    row[i] = m_selectRows->column(i);
                block.append(std::move(row));
                ++next;
            }
        }
    }
    m_block = std::move(block);
    m_blockStart = position;
}

LinkTable::Row LinkTable::keysOnlyRow(qlonglong id) const
{
    Row row(LinkSchema::Columns.size());
    row[LinkSchema::IdColumn] = id;
    return row;
}

void LinkTable::dropHeldRows()
{
    m_current.clear();
    m_currentId.reset();
    m_block.clear();
    m_blockStart = 0;
    m_lastRead = -2;
}

const LinkTable::Row &LinkTable::currentRow() const
{
    return rowAt(m_position);
}

const QVariant &LinkTable::value(const QString &column) const
{
    const int index = columnIndex(column);
    if (m_state != EditState::Browsing)
        return m_pending.at(index);
    // No current row (empty table, at the end, closed) reads as null.
    return hasCurrentRow() ? currentRow().at(index) : NullValue;
}

QVariant &LinkTable::writableValue(const QString &column, FieldKind kind)
{
    const int index = columnIndex(column);
    if (m_state == EditState::Browsing)
        fail(QStringLiteral("Dataset not in edit or insert mode"));
    if (fieldKind(index) != kind)
        fail(QStringLiteral("Field '%1' cannot be modified this way").arg(column));
    m_pendingModified = true;
    return m_pending[index];
}

void LinkTable::readKeys(LinkCache *links)
{
    // Read first: a commit that slips in before the keys are read only causes one more reread.
    const qint64 version = m_db->dataVersion();
    KeyRows read;
    qlonglong bound = 0;
    {
        // The largest ID bounds the row count and costs one step down the tree; sized up front,
        // the lists and the index are never copied while they fill.
        SqliteStatement largest = m_db->prepare(LinkSchema::largestIdStatement());
        bound = largest.step() ? largest.columnInt64(0) : 0;
    }
    const auto reserve = [bound, links](KeyRows &rows) {
        if (bound > 0 && bound <= MaxReservedRows) {
            // Room to grow, so the first rows added after a start do not copy the whole lists.
            const qlonglong room = bound + bound / 4 + 64;
            rows.ids.reserve(room);
            rows.hashes.reserve(room);
            if (links) {
                rows.ends.reserve(bound);
                rows.texts.reserve(bound * ReservedBytesPerLink);
            }
        }
    };
    reserve(read);
    const unsigned readers = std::min(MostKeyReaders, std::max(1U, std::thread::hardware_concurrency()));
    bool done = false;
    // Ranges of ID values share rows out only where IDs lie close together, as a table's own do.
    if (bound >= ParallelKeysFromRows && bound <= MaxReservedRows && readers > 1 && !m_databasePath.isEmpty()) {
        // The ranges are read at slightly different moments: a commit by another program in
        // between (data_version tells) could mix two states, so the keys are then read again in
        // one statement. A reader that failed (the file busy, say) also leaves it to that read.
        done = readKeysSideBySide(*m_db, m_databasePath, bound, readers, links != nullptr, read)
            && m_db->dataVersion() == version;
        if (!done) {
            read = KeyRows();
            reserve(read);
        }
    }
    if (!done) {
        SqliteStatement statement = m_db->prepare(LinkSchema::selectKeysStatement());
        readKeyRows(statement, links != nullptr, read);
    }
    LinkIndex index;
    index.assign(read.hashes);
    if (links)
        *links = LinkCache::fromUtf8(std::move(read.texts), read.ends, read.hashes, &index);
    m_ids = std::move(read.ids);
    m_hashes = std::move(read.hashes);
    m_index = std::move(index);
    m_dataVersion = version;
}

void LinkTable::postOrDropPending()
{
    if (m_state == EditState::Browsing)
        return;
    if (m_pendingModified)
        PostRow();
    else
        dropPending();
}

void LinkTable::dropPending()
{
    m_state = EditState::Browsing;
    m_pending.clear();
    m_pendingModified = false;
}

void LinkTable::insertPending()
{
    qlonglong id = 0;
    m_db->writeInTransaction([this, &id] {
        SqliteStatement statement = m_db->prepare(LinkSchema::insertStatement());
        for (int i = 0; i < m_pending.size(); ++i) {
            if (i != LinkSchema::IdColumn)
                statement.bind(i + 1, m_pending.at(i));
        }
        statement.step();
        id = m_db->lastInsertRowId();
    });
    const quint32 hash = LinkIndex::hashOf(m_pending.at(LinkSchema::LinkColumn).toString());
    dropPending();
    if (!m_ids.isEmpty() && id <= m_ids.last()) {
        // Only a table without AUTOINCREMENT that has used its largest ID does this: read the
        // keys afresh rather than insert into the middle.
        readKeys(nullptr);
        m_position = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id) - m_ids.cbegin();
        return;
    }
    // A new ID is above every ID the table ever held, so the row goes at the end.
    m_block.clear();
    m_ids.append(id);
    m_hashes.append(hash);
    m_position = m_ids.size() - 1;
    m_index.insert(int(m_position), hash);
}

void LinkTable::updatePending()
{
    m_db->writeInTransaction([this] {
        SqliteStatement statement = m_db->prepare(LinkSchema::updateStatement());
        for (int i = 0; i < m_pending.size(); ++i)
            statement.bind(i + 1, m_pending.at(i));
        statement.step();
        if (m_db->changes() != 1)
            throw DatabaseError(QStringLiteral("Row cannot be located for updating. "
                                               "Some values may have been changed since it was last read."));
    });
    const quint32 hash = LinkIndex::hashOf(m_pending.at(LinkSchema::LinkColumn).toString());
    if (hash != m_hashes.at(m_position)) {
        m_index.remove(int(m_position), m_hashes.at(m_position));
        m_index.insert(int(m_position), hash);
        m_hashes[m_position] = hash;
    }
    m_block.clear();
    m_current = std::move(m_pending);
    m_currentId = currentId();
    dropPending();
}
