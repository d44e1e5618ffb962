#include "store/LinkCacheFollower.h"

#include "store/LinkCache.h"
#include "store/LinkRule.h"
#include "store/LinkTable.h"

LinkCacheFollower::LinkCacheFollower(const LinkTable &table, LinkCache &cache)
    : m_table(table)
    , m_cache(cache)
{
}

int LinkCacheFollower::entryOf(int position, const QString &link, int rowCount) const
{
    int entry = -1;
    if (position >= 0 && position < m_cache.count() && m_cache.count() == rowCount
        && LinkRule::sameLink(m_cache.at(position), link))
        entry = position;
    else
        entry = m_cache.indexOf(link);
    m_cache.at(entry);   // throws for a link the cache lacks
    return entry;
}

void LinkCacheFollower::inserted(const QString &link)
{
    // A new row's ID is the highest: it is the last in table order.
    m_cache.append(link);
}

void LinkCacheFollower::changed(int position, int rowCount, const QString &oldLink, const QString &newLink)
{
    m_cache.replace(entryOf(position, oldLink, rowCount), newLink);
}

void LinkCacheFollower::removed(int position, int rowCount, const QString &oldLink)
{
    m_cache.removeAt(entryOf(position, oldLink, rowCount));
}
