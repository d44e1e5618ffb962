#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <string_view>

// The prefixes of a list's site links, case-folded and sorted, each with the first list
// position that holds it; finds the longest prefix that begins an address.
//
// The address's place in the sorted prefixes is found by one binary search; the prefix just
// before it shares some beginning with the address, and the longest prefix of the address is
// that prefix or one of the prefixes it begins with. Each prefix keeps the place of the longest
// other prefix it begins with, so the answer is a short walk up from there, never a scan.
class SitePrefixes
{
public:
    // Prefixes gathered in list order and sorted once, as when a table is read.
    struct Unsorted
    {
        void add(int position, QStringView prefix);
        // `ascii`: every byte below 0x80, whose folding is lowering A to Z.
        void addUtf8(int position, const char *bytes, qsizetype size, bool ascii);

        QList<char16_t> text;
        QList<qsizetype> ends;
        QList<int> positions;
    };

    // The case folding of the list's exact comparison: one UTF-16 unit for one, so a text
    // begins with a prefix ignoring case exactly when its folding begins with the prefix's.
    static QString fold(QStringView text);

    bool isEmpty() const;
    void clear();
    void assign(Unsorted &&prefixes);

    void insert(int position, QStringView prefix);
    void remove(int position, QStringView prefix);
    // Every position above `position` goes down by one, after an entry there was removed.
    void closeGap(int position);

    // The first position of the longest prefix that begins `address` ignoring case; -1 if none.
    int longest(QStringView address) const;

private:
    struct Entry
    {
        qsizetype offset = 0;  // into m_text
        qint32 size = 0;       // UTF-16 units
        qint32 parent = -1;    // entry of the longest other prefix this one begins with
        qint32 position = -1;  // first list position holding the prefix
    };

    std::u16string_view textOf(const Entry &entry) const;
    qsizetype upperBound(QStringView folded) const;
    qsizetype find(QStringView folded) const;
    qsizetype longestEntry(QStringView folded) const;
    void forget(const Entry &entry);

    QList<Entry> m_entries;              // ascending by folded prefix, each prefix once
    QList<char16_t> m_text;              // folded prefixes, and removed ones until compacted
    qsizetype m_unused = 0;              // units of m_text no entry uses
    QHash<QString, QList<int>> m_later;  // folded prefix -> its positions after the first, ascending
};
