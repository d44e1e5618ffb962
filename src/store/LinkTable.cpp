#include "store/LinkTable.h"

#include "store/DatabaseError.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <QFileInfo>

#include <algorithm>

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

qlonglong idOf(const QList<QVariant> &row)
{
    return row.at(LinkSchema::IdColumn).toLongLong();
}

const QVariant NullValue;

} // namespace

LinkTable::LinkTable() = default;

LinkTable::~LinkTable() = default;

void LinkTable::open(const QString &databasePath)
{
    close();
    // Opened without the right to create, and only read until the table has been found, so a
    // file that is not our database is left exactly as it was.
    auto db = std::make_unique<SqliteDatabase>(databasePath, SqliteDatabase::OpenMode::ExistingFile);
    QList<Row> rows = readRows(*db);
    // A rollback journal (not WAL) keeps every committed row in the one file, so a plain copy of
    // it is a complete backup; FULL syncs journal and file on every commit, so a posted row
    // survives a crash or power loss. Writes are rare user edits, so the cost does not matter.
    db->exec("PRAGMA journal_mode = DELETE");
    db->exec("PRAGMA synchronous = FULL");
    m_db = std::move(db);
    // Recorded now: a dialog may later make another folder current.
    m_databasePath = QFileInfo(databasePath).absoluteFilePath();
    m_rows = std::move(rows);
    rowsChanged();
    m_position = 0;
}

void LinkTable::close()
{
    dropPending();
    m_db.reset();
    m_databasePath.clear();
    m_rows.clear();
    rowsChanged();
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
    if (m_position < m_rows.size())
        ++m_position;
}

bool LinkTable::AtEnd() const
{
    return m_state != EditState::Inserting && m_position >= m_rows.size();
}

int LinkTable::RowCount() const
{
    return int(m_rows.size());
}

int LinkTable::RowNumber() const
{
    if (m_state == EditState::Inserting || m_position >= m_rows.size())
        return -1;
    return int(m_position) + 1;
}

bool LinkTable::LocateLink(const QString &link)
{
    if (!isOpen())
        return false;
    postOrDropPending();
    if (!m_linkIndexValid) {
        m_linkIndex.clear();
        m_linkIndex.reserve(m_rows.size());
        // From the last row back, so that an earlier row holding the same link wins.
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i)
            m_linkIndex.insert(m_rows.at(i).at(LinkSchema::LinkColumn).toString(), i);
        m_linkIndexValid = true;
    }
    const auto found = m_linkIndex.constFind(link);
    if (found == m_linkIndex.cend())
        return false;
    m_position = *found;
    return true;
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
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toLocalTime();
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
    m_pending = m_rows.at(m_position);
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
    const qlonglong id = idOf(m_rows.at(m_position));
    m_db->writeInTransaction([this, id] {
        SqliteStatement statement = m_db->prepare(LinkSchema::deleteStatement());
        statement.bind(LinkSchema::IdColumn + 1, id);
        statement.step();
    });
    m_rows.removeAt(m_position);
    rowsChanged();
    // On the following row, or on the new last row when the last one went.
    if (m_position >= m_rows.size() && m_position > 0)
        --m_position;
}

void LinkTable::RereadRows()
{
    requireOpen();
    postOrDropPending();
    QList<Row> rows = readRows(*m_db);
    if (hasCurrentRow()) {
        // Stay on the same row by its ID; if it is gone, on the row that took its place.
        const qlonglong id = idOf(m_rows.at(m_position));
        const auto at = std::lower_bound(rows.cbegin(), rows.cend(), id,
                                         [](const Row &row, qlonglong key) { return idOf(row) < key; });
        m_position = std::min(at - rows.cbegin(), std::max<qsizetype>(rows.size() - 1, 0));
    } else {
        m_position = rows.size();
    }
    m_rows = std::move(rows);
    rowsChanged();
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
    return m_position < m_rows.size();
}

const QVariant &LinkTable::value(const QString &column) const
{
    const int index = columnIndex(column);
    if (m_state != EditState::Browsing)
        return m_pending.at(index);
    // No current row (empty table, at the end, closed) reads as null.
    return hasCurrentRow() ? m_rows.at(m_position).at(index) : NullValue;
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

QList<LinkTable::Row> LinkTable::readRows(SqliteDatabase &db) const
{
    SqliteStatement statement = db.prepare(LinkSchema::selectAllStatement());
    QList<Row> rows;
    while (statement.step()) {
        Row row(LinkSchema::Columns.size());
        for (int i = 0; i < row.size(); ++i)
            row[i] = statement.column(i);
        rows.append(std::move(row));
    }
    return rows;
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
    Row row = std::move(m_pending);
    row[LinkSchema::IdColumn] = id;
    dropPending();
    // A new ID is above every ID in use, so this is the end; searched all the same.
    const auto at = std::upper_bound(m_rows.cbegin(), m_rows.cend(), id,
                                     [](qlonglong key, const Row &r) { return key < idOf(r); });
    m_position = at - m_rows.cbegin();
    m_rows.insert(m_position, std::move(row));
    rowsChanged();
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
    m_rows[m_position] = std::move(m_pending);
    rowsChanged();
    dropPending();
}

void LinkTable::rowsChanged()
{
    m_linkIndexValid = false;
}
