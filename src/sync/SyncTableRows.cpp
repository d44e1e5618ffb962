/*
 * Reads and writes the synced columns of the link table. SyncedColumns sets the order for the
 * whole file: the statements are built from it, and readAll() and bindFields() use the matching
 * positions by number, so a change to the list must be made in those two as well. The insert,
 * update and delete statements are prepared once and used again for each row, while the select is
 * prepared at each reading.
 */
#include "sync/SyncTableRows.h"

#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <QByteArrayList>

namespace {

// The synced columns, in the order SyncTableRows binds them (?1..?8); the ID is ?9.
constexpr const char *SyncedColumns[] = {"HeaderType", "TypeOfLink", "Enscript", "Disable",
                                         "Link",       "MemoData",   "Comments", "DateRegistered"};
// One past the eight synced columns; it has to move when a column is added.
constexpr int IdParameter = 9;

QByteArray idName()
{
    return LinkSchema::Columns[LinkSchema::IdColumn].name;
}

// The ID comes first, at result column 0, so the synced columns are found at 1 to 8.
QByteArray selectStatement()
{
    QByteArrayList names{idName()};
    for (const char *column : SyncedColumns)
        names << column;
    return "SELECT " + names.join(", ") + " FROM " + LinkSchema::TableName + " ORDER BY " + idName();
}

// Numbers the parameters from 1 in list order. The ID is not among the columns, so SQLite gives
// the row one, which insert() then asks for.
QByteArray insertStatement()
{
    QByteArrayList names;
    QByteArrayList values;
    int parameter = 0;
    for (const char *column : SyncedColumns) {
        names << column;
        values << '?' + QByteArray::number(++parameter);
    }
    return QByteArray("INSERT INTO ") + LinkSchema::TableName + " (" + names.join(", ") + ") VALUES ("
        + values.join(", ") + ')';
}

// Builds "HeaderType = ?1, TypeOfLink = ?2" and so on up to ?8, with the ID matched against ?9.
QByteArray updateStatement()
{
    QByteArrayList assignments;
    int parameter = 0;
    for (const char *column : SyncedColumns)
        assignments << QByteArray(column) + " = ?" + QByteArray::number(++parameter);
    return QByteArray("UPDATE ") + LinkSchema::TableName + " SET " + assignments.join(", ") + " WHERE " + idName()
        + " = ?" + QByteArray::number(IdParameter);
}

QVariant nullable(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

QVariant nullable(const std::optional<bool> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// An empty text is written as NULL, just as a missing number or flag is.
QVariant nullable(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Keeps NULL apart from 0, which would otherwise read the same.
std::optional<double> numberAt(const SqliteStatement &row, int column)
{
    return row.columnIsNull(column) ? std::nullopt : std::optional(row.columnDouble(column));
}

// A flag may be held as text or as a number. "True" in any letter case and "1" are true and other
// texts false; a number is true unless it is 0, so -1 counts as true. NULL stays unset, which is
// not the same as false.
std::optional<bool> flagAt(const SqliteStatement &row, int column)
{
    if (row.columnIsNull(column))
        return std::nullopt;
    const QVariant value = row.column(column);
    if (value.metaType().id() == QMetaType::QString)
        return value.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || value.toString() == "1";
    return value.toLongLong() != 0;
}

} // namespace

SyncTableRows::SyncTableRows(SqliteDatabase &db)
    : m_db(db)
    , m_insert(db.prepareKept(insertStatement()))
    , m_update(db.prepareKept(updateStatement()))
    , m_delete(db.prepareKept(LinkSchema::deleteStatement()))
{
}

// Defined here because the header only declares SqliteStatement, which the unique_ptr members must
// be able to delete.
SyncTableRows::~SyncTableRows() = default;

// Adds to both containers without clearing them. The list carries the ID order, which the hash
// does not keep.
void SyncTableRows::readAll(QHash<qlonglong, SyncFields> &rows, QList<qlonglong> &ids)
{
    SqliteStatement select = m_db.prepare(selectStatement());
    while (select.step()) {
        SyncFields fields;
        fields.headerType = numberAt(select, 1);
        fields.typeOfLink = numberAt(select, 2);
        fields.enscript = flagAt(select, 3);
        fields.disable = flagAt(select, 4);
        fields.link = select.columnText(5);
        fields.note = select.columnText(6);
        fields.comment = select.columnText(7);
        fields.registered = select.columnText(8);
        const qlonglong id = select.columnInt64(0);
        ids.append(id);
        rows.insert(id, std::move(fields));
    }
}

void SyncTableRows::bindFields(SqliteStatement &statement, const SyncFields &fields)
{
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    statement.reset();
    statement.bind(1, nullable(fields.headerType));
    statement.bind(2, nullable(fields.typeOfLink));
    statement.bind(3, nullable(fields.enscript));
    statement.bind(4, nullable(fields.disable));
    // The link is bound as it is, without an empty one being turned into NULL as the other texts
    // are.
    statement.bind(5, fields.link);
    statement.bind(6, nullable(fields.note));
    statement.bind(7, nullable(fields.comment));
    statement.bind(8, nullable(fields.registered));
}

qlonglong SyncTableRows::insert(const SyncFields &fields)
{
    bindFields(*m_insert, fields);
    m_insert->step();
    m_insert->reset();
    // Asked for straight after the insert, as another insert on this connection would replace the
    // value.
    return m_db.lastInsertRowId();
}

void SyncTableRows::update(qlonglong id, const SyncFields &fields)
{
    bindFields(*m_update, fields);
    m_update->bind(IdParameter, id);
    m_update->step();
    m_update->reset();
}

void SyncTableRows::remove(qlonglong id)
{
    m_delete->reset();
    // The ID is the first parameter here, not the ninth as in the update.
    m_delete->bind(1, id);
    m_delete->step();
    m_delete->reset();
}
