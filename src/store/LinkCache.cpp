#include "store/LinkCache.h"

#include "platform/AppError.h"

#include <algorithm>

int LinkCache::count() const
{
    return int(m_entries.size());
}

QString LinkCache::at(int index) const
{
    checkIndex(index);
    return m_entries.at(index);
}

int LinkCache::indexOf(const QString &text) const
{
    const auto found = m_positions.constFind(key(text));
    return found == m_positions.cend() ? -1 : found->first();
}

void LinkCache::append(const QString &text)
{
    m_positions[key(text)].append(count());
    m_entries.append(text);
}

void LinkCache::replace(int index, const QString &text)
{
    checkIndex(index);
    const QString oldKey = key(m_entries.at(index));
    auto old = m_positions.find(oldKey);
    old->erase(std::lower_bound(old->begin(), old->end(), index));
    if (old->isEmpty())
        m_positions.erase(old);

    QList<int> &positions = m_positions[key(text)];
    positions.insert(std::lower_bound(positions.cbegin(), positions.cend(), index), index);
    m_entries[index] = text;
}

void LinkCache::removeAt(int index)
{
    checkIndex(index);
    m_entries.removeAt(index);
    // Every later position shifts; links are deleted one at a time by hand, so a rebuild is cheap enough.
    rebuild();
}

void LinkCache::clear()
{
    m_entries.clear();
    m_positions.clear();
}

QString LinkCache::key(const QString &text)
{
    // Case folding maps every letter case of a text to one form, as a case-blind comparison does.
    return text.toCaseFolded();
}

void LinkCache::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throw AppError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void LinkCache::rebuild()
{
    m_positions.clear();
    for (int i = 0; i < count(); ++i)
        m_positions[key(m_entries.at(i))].append(i);
}
