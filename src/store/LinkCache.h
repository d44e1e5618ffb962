#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Every Link value of the table in table order. Duplicates are kept; a lookup finds the
// first entry equal to the whole text without regard to letter case, through a hash of
// case-folded texts so it stays fast with many links.
class LinkCache
{
public:
    int count() const;
    // at(), replace() and removeAt() throw AppError "List index out of bounds (n)" for a bad index.
    QString at(int index) const;

    // Position of the first entry equal to `text` ignoring case, or -1.
    int indexOf(const QString &text) const;

    void append(const QString &text);
    void replace(int index, const QString &text);
    void removeAt(int index);
    void clear();

private:
    static QString key(const QString &text);
    void checkIndex(int index) const;
    void rebuild();

    QStringList m_entries;
    QHash<QString, QList<int>> m_positions;  // case-folded text -> its entries' positions, ascending
};
