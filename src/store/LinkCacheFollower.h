#pragma once

#include <QString>

class LinkCache;
class LinkTable;

// Keeps LinkCache, a plain list of the table's links in table order, in step with the changes
// LinkChanges tells of. The row's own entry is the one at its table position while the cache
// holds as many entries as the table rows; else (an older cache out of step) the first equal one.
class LinkCacheFollower
{
public:
    LinkCacheFollower(const LinkTable &table, LinkCache &cache);

    // The cache entry of the row at `position`, whose Link is `link`, in a table of `rowCount`
    // rows. A link the cache does not hold throws AppError, so a change can be refused before
    // the table is written.
    int entryOf(int position, const QString &link, int rowCount) const;

    void inserted(const QString &link);
    // Positions and counts as before the write.
    void changed(int position, int rowCount, const QString &oldLink, const QString &newLink);
    void removed(int position, int rowCount, const QString &oldLink);

private:
    const LinkTable &m_table;
    LinkCache &m_cache;
};
