#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class SqliteDatabase;

// The filter's own copy of the texts it searches: Link, MemoData and Comments of every row,
// case-folded, in blocks of rows compressed with LZ4 (about a sixth of the texts' size for a
// typical collection), so that a search of every row is a pass over memory rather than over the
// file. Rows written after the copy was read are held apart, uncompressed, and win over their
// block's. Nothing here is shared between threads but the searches: one thread changes the copy,
// and only while no search runs.
class LinkTextCopy
{
public:
    // The texts a search compares: each code point's simple case folding, as QString's
    // case-blind comparison folds them, in UTF-8.
    static QByteArray fold(QByteArrayView utf8);
    static QByteArray fold(const QString &text);

    // Rows found, and, while they fit, their folded texts (each row's "link\0note\0comments\0"),
    // so that a longer text can be looked for in them alone.
    struct Found
    {
        QList<qlonglong> ids;        // ascending
        QByteArray texts;
        std::vector<quint32> ends;   // of each row's texts in `texts`
        bool withTexts = true;
        bool abandoned = false;
    };

    // Texts kept beside the rows found, at most; past it, a longer text searches the blocks again.
    static constexpr qsizetype MostFoundText = 8 * 1024 * 1024;

    // Reads every row of the table through `db`, in ID order, replacing what was held; ends
    // early, holding part of the rows, once `stop` turns true.
    void read(SqliteDatabase &db, const std::atomic<bool> &stop);
    // The row `id` holds these texts now, stored or changed after the read; or is gone.
    void store(qlonglong id, const QString &link, const QString &note, const QString &comments);
    void remove(qlonglong id);

    qsizetype blockCount() const { return qsizetype(m_blocks.size()); }
    // Memory the copy holds, compressed blocks and rows apart.
    qsizetype heldBytes() const;

    // The rows of blocks [first, last) whose texts hold `needle` (folded), with their texts up
    // to `mostText` bytes; a search whose `stop` turns true between two blocks ends there,
    // marked abandoned.
    Found searchBlocks(QByteArrayView needle, qsizetype first, qsizetype last, qsizetype mostText,
                       const std::atomic<bool> &stop) const;
    // The same for the rows written after the read.
    Found searchWritten(QByteArrayView needle) const;
    // The rows of `previous` (found with its texts) whose texts hold `needle`.
    static Found narrow(const Found &previous, QByteArrayView needle);
    // Joins the parts of one search, in their order (each ascending, each above the one before)
    // with the written rows' (any IDs).
    static Found join(std::vector<Found> &parts, Found written);

private:
    struct Block
    {
        QByteArray packed;       // LZ4 of: row count, IDs, ends of the rows' texts, texts
        quint32 rawSize = 0;
        quint32 rows = 0;
    };

    void pack(const std::vector<qlonglong> &ids, const std::vector<quint32> &ends, const QByteArray &texts);

    std::vector<Block> m_blocks;
    QHash<qlonglong, QByteArray> m_written;  // folded texts of rows written after the read
    QSet<qlonglong> m_replaced;              // rows whose block texts no longer hold
};
