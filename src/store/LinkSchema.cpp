/*
 * Builds the table's SQL text from the Columns array, so a column's name, order and width reach
 * the statements from one place. Values are left as numbered parameters for the caller to bind.
 * Statements that take a whole row number each parameter by its column's position, while the range
 * and block reads use ?1 and ?2 for their bounds.
 */
#include "store/LinkSchema.h"

#include <QByteArrayList>

namespace LinkSchema {

namespace {

// Columns count from 0 and SQLite's parameters from 1: Link, at position 5, is bound as ?6.
QByteArray parameter(int position)
{
    return '?' + QByteArray::number(position + 1);
}

} // namespace

QByteArray createTableStatement()
{
    QByteArrayList columns;
    for (const Column &column : Columns) {
        QByteArray definition = QByteArray(column.name) + ' ' + column.sqlType;
        // MemoData becomes VARCHAR(250) CHECK (length(MemoData) <= 250). SQLite does not enforce
        // the number in the type, so the CHECK does; a null passes it.
        if (column.width > 0) {
            const QByteArray width = QByteArray::number(column.width);
            // length() counts characters of a text, as the widths do.
            definition += '(' + width + ") CHECK (length(" + column.name + ") <= " + width + ')';
        }
        columns << definition;
    }
    return QByteArray("CREATE TABLE ") + TableName + " (" + columns.join(", ") + ')';
}

QByteArray selectAllStatement()
{
    // Naming the columns makes result column i the one at Columns[i], whatever their order in the
    // file, and makes preparing fail when one is missing.
    QByteArrayList names;
    for (const Column &column : Columns)
        names << column.name;
    return "SELECT " + names.join(", ") + " FROM " + TableName + " ORDER BY " + Columns[IdColumn].name;
}

QByteArray selectKeysStatement()
{
    return QByteArray("SELECT ") + Columns[IdColumn].name + ", " + Columns[LinkColumn].name + " FROM " + TableName
        + " ORDER BY " + Columns[IdColumn].name;
}

QByteArray selectKeysInRangeStatement()
{
    const QByteArray id = Columns[IdColumn].name;
    // Open below and closed above, so adjoining ranges share no row: 0 to 100 and 100 to 200 read
    // ID 100 once, in the first.
    return QByteArray("SELECT ") + id + ", " + Columns[LinkColumn].name + " FROM " + TableName + " WHERE " + id
        + " > ?1 AND " + id + " <= ?2 ORDER BY " + id;
}

QByteArray selectRowsFromStatement()
{
    QByteArrayList names;
    for (const Column &column : Columns)
        names << column.name;
    const QByteArray id = Columns[IdColumn].name;
    return "SELECT " + names.join(", ") + " FROM " + TableName + " WHERE " + id + " >= ?1 ORDER BY " + id
        + " LIMIT ?2";
}

QByteArray largestIdStatement()
{
    return QByteArray("SELECT max(") + Columns[IdColumn].name + ") FROM " + TableName;
}

QByteArray selectRowStatement()
{
    QByteArrayList names;
    for (const Column &column : Columns)
        names << column.name;
    return "SELECT " + names.join(", ") + " FROM " + TableName + " WHERE " + Columns[IdColumn].name + " = "
        + parameter(IdColumn);
}

QByteArray insertStatement()
{
    QByteArrayList names;
    QByteArrayList values;
    for (int i = 0; i < int(Columns.size()); ++i) {
        // Left out so that the engine assigns the ID. The other numbers do not close up, so a
        // column has the same parameter here as in updateStatement().
        if (i == IdColumn)
            continue;
        names << Columns[i].name;
        values << parameter(i);
    }
    return QByteArray("INSERT INTO ") + TableName + " (" + names.join(", ") + ") VALUES (" + values.join(", ")
        + ')';
}

QByteArray updateStatement()
{
    QByteArrayList assignments;
    for (int i = 0; i < int(Columns.size()); ++i) {
        if (i != IdColumn)
            assignments << QByteArray(Columns[i].name) + " = " + parameter(i);
    }
    // Gives SET HeaderType = ?2 and so on to Picture = ?10, then WHERE ID = ?1. All columns but
    // the ID are written, so each needs its value bound, changed or not.
    return QByteArray("UPDATE ") + TableName + " SET " + assignments.join(", ") + " WHERE "
        + Columns[IdColumn].name + " = " + parameter(IdColumn);
}

QByteArray deleteStatement()
{
    return QByteArray("DELETE FROM ") + TableName + " WHERE " + Columns[IdColumn].name + " = "
        + parameter(IdColumn);
}

} // namespace LinkSchema
