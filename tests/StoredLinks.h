#pragma once

#include "store/LinkCache.h"
#include "store/LinkRecord.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

// The link table of the current folder as another program sees it: rows put in before the
// program runs, and the rows it stored, each read as "link|note|comments".
namespace StoredLinks {

struct Row
{
    QString link;
    QString note;
    QString comments;
    bool disabled = false;
};

// Opens the folder's table (made when missing) and stores the rows in their order.
inline void add(std::initializer_list<Row> rows)
{
    LinkTable table;
    LinkCache cache;
    LinkStore::OpenLinkStore(table, cache);
    for (const Row &row : rows) {
        table.BeginInsert();
        table.setFieldString(QStringLiteral("Link"), row.link);
        table.setFieldString(QStringLiteral("MemoData"), row.note);
        table.setFieldString(QStringLiteral("Comments"), row.comments);
        table.setFieldBool(QStringLiteral("Disable"), row.disabled);
        table.PostRow();
    }
}

inline void add(const QString &link, const QString &note, const QString &comments = QString())
{
    add({{link, note, comments}});
}

inline QStringList rows(const LinkTable &table)
{
    QStringList rows;
    table.forEachRow([&rows](const LinkRecord &r) { rows << QStringList{r.link, r.memoData, r.comments}.join(u'|'); });
    return rows;
}

inline QStringList rows()
{
    LinkTable table;
    LinkCache cache;
    LinkStore::OpenLinkStore(table, cache);
    return rows(table);
}

// Every row's link in table order, as the file holds them.
inline QStringList links(const LinkTable &table)
{
    QStringList links;
    table.forEachRow([&links](const LinkRecord &r) { links << r.link; });
    return links;
}

// The cache's entries in their order.
inline QStringList cacheLinks(const LinkCache &cache)
{
    QStringList links;
    for (int i = 0; i < cache.count(); ++i)
        links << cache.at(i);
    return links;
}

} // namespace StoredLinks
