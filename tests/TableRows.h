#pragma once

#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"
#include "store/SqliteStatement.h"

#include <QList>
#include <QVariantList>

// Every row of the link table on a connection, every column in order, as SQLite itself reads
// it: what a file holds, whatever the program's table makes of it.
inline QList<QVariantList> tableRows(SqliteDatabase &db)
{
    QList<QVariantList> rows;
    SqliteStatement select = db.prepare(LinkSchema::selectAllStatement());
    while (select.step()) {
        QVariantList row;
        for (int i = 0; i < int(LinkSchema::Columns.size()); ++i)
            row << select.column(i);
        rows << row;
    }
    return rows;
}
