#pragma once

#include "store/LinkIndex.h"
#include "store/LinkRule.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// Every Link value of the table in table order. Duplicates are kept; a lookup finds the
// first entry equal to the whole text without regard to letter case. match() adds the site
// links (LinkRule), whose prefixes are kept in step by every change.
//
// The texts are held as UTF-8, one after another in one buffer, so a table of many links costs
// one allocation rather than one a link; each entry keeps its hash, and a LinkIndex finds the
// candidates of a hash. Append and replace touch one entry; a removal moves every later
// position up by one in a single sweep.
class LinkCache
{
public:
    int count() const;
    // at(), replace() and removeAt() throw AppError "List index out of bounds (n)" for a bad index.
    QString at(int index) const;

    // Position of the first entry equal to `text` ignoring case, or -1.
    int indexOf(const QString &text) const;
    // The entry an address matches: an equal one as indexOf(), else the longest site link.
    LinkMatch match(const QString &address) const;

    void append(const QString &text);
    void replace(int index, const QString &text);
    void removeAt(int index);
    void clear();
    void reserve(int count);

    // A cache of the UTF-8 texts in `texts`, the i-th ending at ends[i] and with the hash
    // hashes[i] (LinkIndex::hashOf); quicker than appending each, as when a table is read.
    // `filled`, when given, is an index already assigned `hashes`, copied rather than filled again.
    static LinkCache fromUtf8(QByteArray texts, const QList<qsizetype> &ends, const QList<quint32> &hashes,
                              const LinkIndex *filled = nullptr);

private:
    struct Entry
    {
        qsizetype offset = 0;  // into m_text
        quint32 hash = 0;
        quint32 size : 31 = 0; // bytes
        quint32 ascii : 1 = 1; // only bytes below 0x80
    };

    QString textOf(const Entry &entry) const;
    bool matches(const Entry &entry, const QString &text, bool textAscii) const;
    void checkIndex(int index) const;
    Entry store(const QString &text);
    void forget(const Entry &entry);
    bool isSiteLink(const Entry &entry) const;
    bool prefixBegins(const Entry &entry, qsizetype size, const QString &address, bool addressAscii) const;

    QByteArray m_text;       // UTF-8 of every entry, and of replaced ones until compacted
    qsizetype m_unused = 0;  // bytes of m_text no entry uses
    QList<Entry> m_entries;
    LinkIndex m_index;
    LinkRule m_rule;
};
