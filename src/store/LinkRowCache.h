#pragma once

#include "store/LinkRowReader.h"

#include <optional>

// The columns the cursor has read, held until asked to drop them: the one row read last, and
// the rows ahead of a walk, read in blocks so a walk row after row costs about one pass over the
// file.
class LinkRowCache
{
public:
    using Row = LinkRowReader::Row;

    // The row at `position` of `ids` (ascending, the table's held keys), from what is held or
    // else through `reader`. Valid until the next call or a drop.
    const Row &rowAt(const LinkRowReader &reader, const QList<qlonglong> &ids, qsizetype position);
    // Holds `row` as the one read last, for the row whose ID is `id`.
    void hold(qlonglong id, Row row);
    // Drops the rows read ahead; their positions no longer hold.
    void dropReadAhead();
    // Drops everything held, so each row is read again when next asked for.
    void clear();

private:
    // The columns of one row as last read from the file; valid while m_currentId is set.
    Row m_current;
    std::optional<qlonglong> m_currentId;
    // Rows read ahead for a walk: m_block[i] is the row at position m_blockStart + i.
    QList<Row> m_block;
    qsizetype m_blockStart = 0;
    qsizetype m_lastRead = -2;  // position of the row read last
};
