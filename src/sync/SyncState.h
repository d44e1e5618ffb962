#pragma once

#include "sync/SyncEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What every computer agrees on once it has seen the same changes, in whatever order: for each
// row's sync id its latest entry (last writer wins, by clock then computer id; a deletion stays
// as a tombstone, so an older edit arriving later changes nothing). The table is then a
// function of it alone: the live rows grouped by link (the same link ignoring letter case, as
// LinkRule::sameLink), each group one table row with the notes and comments of its members
// joined. Pure: no table or file behind it.
class SyncState
{
public:
    struct Group
    {
        QString key;          // LinkMerge::key of the link
        QStringList members;  // sync ids, sorted
        SyncFields fields;    // what the table row holds
        bool operator==(const Group &) const = default;
    };

    // True when `entry` is later than what the state held for its row, and now stands for it.
    bool apply(const SyncEntry &entry);

    const SyncEntry *find(const QString &row) const;
    const QHash<QString, SyncEntry> &entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    // The latest clock of any entry; zero for an empty state.
    SyncClock latestClock() const;

    // Every group, by key.
    QList<Group> groups() const;

    // The table row of a group whose members' latest entries are `members`, sorted by sync id:
    // link, flags, numbers and date of the latest of them; each different, non-empty note and
    // comment in member order, joined by LinkMerge's separators and cut to the columns' widths.
    static SyncFields joined(const QList<const SyncEntry *> &members);

private:
    QHash<QString, SyncEntry> m_entries;
};
