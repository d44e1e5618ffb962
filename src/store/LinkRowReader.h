#pragma once

#include "store/LinkRecord.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <memory>

class SqliteDatabase;
class SqliteStatement;

// Reads of rows by ID on the table's connection, through statements kept prepared; none of them
// knows of the cursor. Each read is reset before it returns, so no read stays open on the file
// between calls.
class LinkRowReader
{
public:
    using Row = QList<QVariant>;  // one value per column, in column order, as held in the file

    // Prepares the kept statements, which checks that every column is there; throws DatabaseError.
    // `db` must outlive the reader.
    explicit LinkRowReader(SqliteDatabase &db);
    ~LinkRowReader();
    LinkRowReader(const LinkRowReader &) = delete;
    LinkRowReader &operator=(const LinkRowReader &) = delete;

    // Up to `count` rows as stored from the row with ID `fromId` on, in ID order.
    QList<LinkRecord> records(qlonglong fromId, int count) const;
    // Every row as stored, in ID order, in one pass. An error thrown by `visit` ends the walk
    // and is passed on.
    void forEachRow(const std::function<void(const LinkRecord &)> &visit) const;

    // The columns of the row whose ID is `id`; only its ID when it is not in the file (deleted
    // by another connection since the keys were read).
    Row row(qlonglong id) const;
    // The rows of ids[from, end), one per ID, read in one statement; as row() for IDs no
    // longer in the file. `ids` ascending.
    QList<Row> rows(const QList<qlonglong> &ids, qsizetype from, qsizetype end) const;
    // A row of which only the ID is known.
    static Row keysOnlyRow(qlonglong id);

private:
    SqliteDatabase &m_db;
    std::unique_ptr<SqliteStatement> m_selectRow;   // all columns of one row by ID
    std::unique_ptr<SqliteStatement> m_selectRows;  // all columns of a block of rows from an ID on
};
