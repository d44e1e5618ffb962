#pragma once

#include "store/LinkCache.h"
#include "store/LinkRecord.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"

#include <QString>
#include <QStringList>

// The link table of the current folder as another program sees it: a row put in before the
// program runs, and the rows it stored, each read as "link|note|comments".
namespace StoredLinks {

inline void add(const QString &link, const QString &note, const QString &comments = QString())
{
    LinkTable table;
    LinkCache cache;
    LinkStore::OpenLinkStore(table, cache);
    table.BeginInsert();
    table.setFieldString(QStringLiteral("Link"), link);
    table.setFieldString(QStringLiteral("MemoData"), note);
    table.setFieldString(QStringLiteral("Comments"), comments);
    table.PostRow();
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

} // namespace StoredLinks
