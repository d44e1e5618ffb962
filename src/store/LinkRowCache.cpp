/*
 * Serves a row from the first of three sources that has it: the single row held, the block read
 * ahead, or the file through the reader. The position of the last call is remembered to tell a
 * step forward from a jump.
 */
#include "store/LinkRowCache.h"

#include "store/LinkSchema.h"

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype BlockRows = 256;

} // namespace

const LinkRowCache::Row &LinkRowCache::rowAt(const LinkRowReader &reader, const QList<qlonglong> &ids,
                                             qsizetype position)
{
    const qlonglong id = ids.at(position);
    // Noted before the early returns, so rows served from memory count as steps of the walk too.
    const qsizetype previous = std::exchange(m_lastRead, position);
    if (m_currentId == id)
        return m_current;
    const qsizetype inBlock = position - m_blockStart;
    if (inBlock >= 0 && inBlock < m_block.size() && m_block.at(inBlock).at(LinkSchema::IdColumn).toLongLong() == id)
        return m_block.at(inBlock);
    // With the initial -2, a first read at position 0 is no walk and fetches one row.
    if (position == previous + 1) {
        // The row after the one read last: a walk, so the rows ahead are read with it.
        m_block = reader.rows(ids, position, std::min(position + BlockRows, ids.size()));
        m_blockStart = position;
        if (!m_block.isEmpty())
            return m_block.at(0);
    }
    hold(id, reader.row(id));
    return m_current;
}

void LinkRowCache::hold(qlonglong id, Row row)
{
    m_current = std::move(row);
    m_currentId = id;
}

void LinkRowCache::dropReadAhead()
{
    m_block.clear();
}

void LinkRowCache::clear()
{
    m_current.clear();
    m_currentId.reset();
    m_block.clear();
    m_blockStart = 0;
    m_lastRead = -2;
}
