#pragma once

#include "store/LinkIndex.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

// The site links of a list by the hash of their case-folded prefix (the text before the "*"),
// with the number of prefixes of each length; finds the longest prefix that begins an address.
//
// One pass over the address folds it and hashes each of its beginnings whose length some
// prefix has; those are looked up longest first, each in one probe of the index, and the
// owner confirms a candidate against its text. So a lookup costs the address's length and a
// probe per prefix length in use, however many site links there are; a change touches one
// entry (a removal also moves every later position up in one sweep).
class SitePrefixes
{
public:
    // Prefixes gathered in list order and indexed at once, as when a table is read.
    struct Gathered
    {
        void add(int position, QStringView prefix);
        // `ascii`: every byte below 0x80, whose folding is lowering A to Z.
        void addUtf8(int position, const char *bytes, qsizetype size, bool ascii);

        QList<int> positions;
        QList<quint32> hashes;
        QList<qint32> sizes;  // UTF-16 units
    };

    // The hash of `prefix` folded as the list's exact comparison folds (one UTF-16 unit for
    // one, so a text begins with a prefix ignoring case exactly when its folding begins with
    // the prefix's), the same as a lookup computes for an address's beginning of that length.
    static quint32 hashOf(QStringView prefix);

    bool isEmpty() const;
    void clear();
    void assign(Gathered &&prefixes);

    void insert(int position, QStringView prefix);
    void remove(int position, QStringView prefix);
    // Every position above `position` goes down by one, after an entry there was removed.
    void closeGap(int position);

    // The first position of the longest prefix that begins `address` ignoring case, confirmed
    // by `begins(position, size)`: the site link at `position` has a prefix of `size` units that
    // begins the address ignoring case. -1 if none.
    template<typename Begins>
    int longest(QStringView address, Begins begins) const
    {
        if (m_count == 0)
            return -1;
        QVarLengthArray<Candidate, 32> candidates;
        gather(address, candidates);
        for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
            const Candidate &c = candidates.at(i);
            if (!mayHold(c.hash))
                continue;
            const int found = m_index.first(c.hash, [&](int position) { return begins(position, c.size); });
            if (found >= 0)
                return found;
        }
        return -1;
    }

private:
    struct Candidate
    {
        quint32 hash;
        qint32 size;
    };

    // The hashes of the address's beginnings whose length some prefix has, shortest first.
    void gather(QStringView address, QVarLengthArray<Candidate, 32> &candidates) const;
    void countSize(qsizetype size, int change);
    void mark(quint32 hash);
    bool mayHold(quint32 hash) const
    {
        const quint32 bit = hash >> (32 - FilterBitsLog2);
        return (m_filter.at(bit / 64) >> (bit % 64)) & 1;
    }

    // One bit per hash, set for every prefix added since the last clear or assign: most of
    // an address's beginnings are ruled out there, in memory small enough to stay cached,
    // before the index is probed. Bits of removed prefixes stay; they only cost a probe.
    static constexpr int FilterBitsLog2 = 20;

    LinkIndex m_index;            // hash of folded prefix -> positions
    QList<qint32> m_sizeCounts;   // prefixes of each length
    qsizetype m_count = 0;
    QList<quint64> m_filter;
};
