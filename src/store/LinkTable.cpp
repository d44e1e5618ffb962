#include "store/LinkTable.h"

#include "store/DatabaseError.h"
#include "store/LinkCache.h"
#include "store/LinkKeyLoader.h"
#include "store/LinkRule.h"
#include "store/LinkSchema.h"
#include "store/LinkStoredValues.h"
#include "store/SqliteDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

using LinkStoredValues::columnIndex;
using LinkStoredValues::fail;
using LinkStoredValues::isNumeric;

namespace {

const QVariant NullValue;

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
    // Every statement, the first reads too, waits for another program rather than fail at once:
    // one that recovers the log a killed writer left, or checkpoints it at its close, holds the
    // whole file for a moment. NEW, EDIT and DELETE wait for its writes likewise.
    m_db->waitWhileBusy(SqliteDatabase::BusyWaitMs);
    try {
        m_rows = std::make_unique<LinkRowReader>(*m_db);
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
    m_held.clear();
    // Kept statements must go before their connection.
    m_rows.reset();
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
    dropRowsOlderThanFile();
    m_position = 0;
}

void LinkTable::GoNext()
{
    if (!isOpen())
        return;
    postOrDropPending();
    dropRowsOlderThanFile();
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
    dropRowsOlderThanFile();
    int found = -1;
    try {
        // Each candidate's Link is read from the file; the found row's columns stay held for
        // the reads that follow.
        found = m_index.first(LinkIndex::hashOf(link), [this, &link](int position) {
            const QString stored = rowAt(position).at(LinkSchema::LinkColumn).toString();
            return LinkRule::sameLink(stored, link);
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
    dropRowsOlderThanFile();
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

void LinkTable::forEachRow(const std::function<void(const LinkRecord &)> &visit) const
{
    if (isOpen())
        m_rows->forEachRow(visit);
}

QList<LinkRecord> LinkTable::readRows(qlonglong fromId, int count) const
{
    return isOpen() ? m_rows->records(fromId, count) : QList<LinkRecord>();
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
        return !row.isEmpty() && row.first().id == id && LinkRule::sameLink(row.first().link, link);
    });
    return found < 0 ? 0 : m_ids.at(found);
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
        fail(QCoreApplication::translate("LinkTable", "Field '%1' cannot be read as a flag").arg(column));
    return value(column).toDouble() != 0;
}

QDateTime LinkTable::fieldAsDateTime(const QString &column) const
{
    if (fieldKind(columnIndex(column)) != FieldKind::DateTime)
        fail(QCoreApplication::translate("LinkTable", "Field '%1' cannot be read as a date-time").arg(column));
    const QVariant &v = value(column);
    if (!v.isValid())
        return {};
    return LinkStoredValues::parseDateTime(v.toString(), QTimeZone());
}

double LinkTable::fieldAsFloat(const QString &column) const
{
    if (!isNumeric(fieldKind(columnIndex(column))))
        fail(QCoreApplication::translate("LinkTable", "Field '%1' cannot be read as a number").arg(column));
    return value(column).toDouble();
}

bool LinkTable::fieldIsNull(const QString &column) const
{
    return !value(column).isValid();
}

void LinkTable::setFieldString(const QString &column, const QString &text)
{
    QVariant &target = writableValue(column, FieldKind::Text);
    target = LinkStoredValues::cutToWidth(text, LinkSchema::Columns[columnIndex(column)].width);
}

void LinkTable::setFieldBool(const QString &column, bool flag)
{
    writableValue(column, FieldKind::Flag) = qlonglong(flag ? 1 : 0);
}

void LinkTable::setFieldDateTime(const QString &column, const QDateTime &dateTime)
{
    QVariant &target = writableValue(column, FieldKind::DateTime);
    if (dateTime.isValid())
        target = LinkStoredValues::formatDateTime(dateTime);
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
        fail(QCoreApplication::translate("LinkTable", "No current record"));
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
        fail(QCoreApplication::translate("LinkTable", "No current record"));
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
    m_held.clear();
    // On the following row, or on the new last row when the last one went.
    if (m_position >= m_ids.size() && m_position > 0)
        --m_position;
}

bool LinkTable::RereadRows(LinkCache *links)
{
    requireOpen();
    postOrDropPending();
    // The columns held for one row are read again when next asked for.
    m_held.clear();
    // Every change made through this table is already held; only a commit by another
    // connection (which data_version counts) makes the held keys stale.
    if (m_db->dataVersion() == m_dataVersion)
        return false;
    const bool onRow = hasCurrentRow();
    const qlonglong id = onRow ? currentId() : 0;
    if (links) {
        LinkCache read;
        readKeys(&read);
        *links = std::move(read);
    } else {
        readKeys(nullptr);
    }
    if (onRow) {
        // Stay on the same row by its ID; if it is gone, on the row that took its place.
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
        m_position = std::min(at - m_ids.cbegin(), std::max<qsizetype>(m_ids.size() - 1, 0));
    } else {
        m_position = m_ids.size();
    }
    return true;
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
        fail(QCoreApplication::translate("LinkTable", "Cannot perform this operation on a closed dataset"));
}

bool LinkTable::hasCurrentRow() const
{
    return m_position < m_ids.size();
}

qlonglong LinkTable::currentId() const
{
    return m_ids.at(m_position);
}

void LinkTable::dropRowsOlderThanFile()
{
    // Rows held from before another program's commit may be changed or gone in the file.
    const qint64 version = m_db->dataVersion();
    if (version != m_heldVersion) {
        m_held.clear();
        m_heldVersion = version;
    }
}

const LinkTable::Row &LinkTable::rowAt(qsizetype position) const
{
    return m_held.rowAt(*m_rows, m_ids, position);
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
        fail(QCoreApplication::translate("LinkTable", "Dataset not in edit or insert mode"));
    if (fieldKind(index) != kind)
        fail(QCoreApplication::translate("LinkTable", "Field '%1' cannot be modified this way").arg(column));
    m_pendingModified = true;
    return m_pending[index];
}

void LinkTable::readKeys(LinkCache *links)
{
    LinkKeys read = LinkKeyLoader::read(*m_db, m_databasePath, links != nullptr);
    LinkIndex index;
    index.assign(read.hashes);
    if (links)
        *links = LinkCache::fromUtf8(std::move(read.texts), read.ends, read.hashes, &index);
    m_ids = std::move(read.ids);
    m_hashes = std::move(read.hashes);
    m_index = std::move(index);
    m_dataVersion = read.dataVersion;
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
    m_held.dropReadAhead();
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
            throw DatabaseError(QCoreApplication::translate("LinkTable", "Row cannot be located for updating. "
                                               "Some values may have been changed since it was last read."));
    });
    const quint32 hash = LinkIndex::hashOf(m_pending.at(LinkSchema::LinkColumn).toString());
    if (hash != m_hashes.at(m_position)) {
        m_index.remove(int(m_position), m_hashes.at(m_position));
        m_index.insert(int(m_position), hash);
        m_hashes[m_position] = hash;
    }
    m_held.dropReadAhead();
    m_held.hold(currentId(), std::move(m_pending));
    dropPending();
}
