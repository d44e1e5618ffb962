#pragma once

#include "platform/LinkRequest.h"
#include "store/LinkTable.h"

#include <QByteArray>

#include <array>
#include <string_view>

// The layout of "LinkTable": one place for its column names, order, kinds and widths, and the
// statements built from them. The widths of Link and Comments are a request's, which the bridge
// cuts to as well.
namespace LinkSchema {

inline constexpr char TableName[] = "LinkTable";

struct Column
{
    const char *name;
    LinkTable::FieldKind kind;
    const char *sqlType;
    int width;  // characters; text columns only, 0 otherwise
};

inline constexpr std::array<Column, 10> Columns { {
    { "ID", LinkTable::FieldKind::AutoIncrement, "INTEGER PRIMARY KEY AUTOINCREMENT", 0 },
    { "HeaderType", LinkTable::FieldKind::Float, "DOUBLE", 0 },
    { "TypeOfLink", LinkTable::FieldKind::Float, "DOUBLE", 0 },
    { "Enscript", LinkTable::FieldKind::Flag, "BOOLEAN", 0 },
    { "Disable", LinkTable::FieldKind::Flag, "BOOLEAN", 0 },
    { "Link", LinkTable::FieldKind::Text, "VARCHAR", LinkRequest::AddressWidth },
    { "MemoData", LinkTable::FieldKind::Text, "VARCHAR", 250 },
    { "Comments", LinkTable::FieldKind::Text, "VARCHAR", LinkRequest::TitleWidth },
    { "DateRegistered", LinkTable::FieldKind::DateTime, "DATETIME", 0 },
    { "Picture", LinkTable::FieldKind::Blob, "BLOB", 0 },
} };

constexpr int position(std::string_view name)
{
    for (int i = 0; i < int(Columns.size()); ++i) {
        if (name == Columns[i].name)
            return i;
    }
    return -1;
}

// The key column; rows are kept in its order.
inline constexpr int IdColumn = position("ID");
// The column by which rows are located and the cache is filled.
inline constexpr int LinkColumn = position("Link");
static_assert(IdColumn >= 0 && LinkColumn >= 0);

// The table as first defined for the Jet engine (Microsoft Access file format). It remains the
// reference for names, order, kinds and widths; createTableStatement() is its SQLite form, with
// AUTOINCREMENT so that, like a Jet COUNTER, an ID is never handed out twice, and the widths
// held by CHECK constraints on character counts.
inline constexpr char JetCreateTableStatement[] =
    "CREATE TABLE LinkTable  (ID COUNTER PRIMARY KEY  ,  HeaderType NUMBER  ,  TypeOfLink NUMBER  ,  "
    "Enscript BIT ,  Disable BIT ,  Link TEXT(150),  MemoData  TEXT(250),  Comments TEXT(150) ,  "
    "DateRegistered DATETIME,  Picture LONGBINARY )";

QByteArray createTableStatement();
QByteArray selectAllStatement();    // every column in order, rows in ID order
QByteArray selectKeysStatement();   // ID and Link, rows in ID order
QByteArray selectKeysInRangeStatement(); // the same for IDs above ?1 up to ?2
QByteArray selectRowStatement();    // every column in order of the row whose ID is ?1
QByteArray selectRowsFromStatement();  // every column of at most ?2 rows from ID ?1 on, in ID order
QByteArray largestIdStatement();    // the largest ID in use; NULL when the table is empty
QByteArray insertStatement();       // columns after ID bound as ?2..?N, by their position + 1
QByteArray updateStatement();       // ?1 the ID, the other columns by their position + 1
QByteArray deleteStatement();       // ?1 the ID

} // namespace LinkSchema
