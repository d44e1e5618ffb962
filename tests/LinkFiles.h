#pragma once

#include "TableRows.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <QString>
#include <QVariant>

// Link tables' files made for a test, written as SQLite itself holds the rows.
struct LinkFileRow
{
    QString link;
    QString memo;
    QString comments;
    bool enscript = false;
    bool disable = false;
    QString registered = QStringLiteral("2024-03-05T07:08:09.000");  // as the table stores it
};

// A new file at `path` holding an empty table.
inline void makeLinkFile(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::OpenMode::CreateFile);
    db.exec(LinkSchema::createTableStatement());
}

inline void addLinkRows(const QString &path, const QList<LinkFileRow> &rows)
{
    SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
    db.writeInTransaction([&] {
        for (const LinkFileRow &row : rows) {
            SqliteStatement insert = db.prepare(
                "INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable, DateRegistered) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            insert.bind(1, row.link);
            insert.bind(2, row.memo);
            insert.bind(3, row.comments);
            insert.bind(4, row.enscript);
            insert.bind(5, row.disable);
            insert.bind(6, row.registered.isEmpty() ? QVariant() : QVariant(row.registered));
            insert.step();
        }
    });
}

// Every row of the file at `path`, as tableRows() gives them.
inline QList<QVariantList> linkFileRows(const QString &path)
{
    SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
    return tableRows(db);
}

// The same without the IDs, which an import does not carry over.
inline QList<QVariantList> linkFileRowsWithoutIds(const QString &path)
{
    QList<QVariantList> rows = linkFileRows(path);
    for (QVariantList &row : rows)
        row.removeAt(LinkSchema::IdColumn);
    return rows;
}
