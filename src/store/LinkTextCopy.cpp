/*
 * Holds a case-folded copy of three text columns in memory, packed with LZ4, and finds the rows
 * whose texts contain a needle. read fills the blocks in ID order; later changes go through store
 * and remove, which leave the blocks alone and record what replaces them. A search runs
 * searchBlocks over ranges of blocks and searchWritten over the changed rows, then join puts the
 * parts into one list by ID. When the found texts were small enough to keep, narrow can search
 * them again without unpacking blocks. Needles are compared byte for byte, so they must be folded
 * the same way first.
 */
#include "store/LinkTextCopy.h"

#include "store/DatabaseError.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <QStringView>

#include <lz4.h>

#include <algorithm>
#include <cstring>

namespace {

// Texts packed into one block: large enough for LZ4 to find the repeats between rows, small
// enough that a block is decompressed in a few microseconds.
constexpr qsizetype BlockText = 64 * 1024;
// Follows each text, so a match cannot run from one column into the next: with "ab" and "cd"
// stored side by side, "bc" is not found.
constexpr char TextEnd = '\0';

bool isAscii(QByteArrayView utf8)
{
    return std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendFolded(QByteArray &into, QByteArrayView utf8)
{
    // For ASCII, folding is just A-Z to a-z, done in place on the appended bytes without the round
    // trip through UTF-16.
    if (isAscii(utf8)) {
        const qsizetype at = into.size();
        into.append(utf8);
        for (char *c = into.data() + at, *end = into.data() + into.size(); c != end; ++c) {
            if (*c >= 'A' && *c <= 'Z')
                *c = char(*c + ('a' - 'A'));
        }
        return;
    }
    into.append(LinkTextCopy::fold(QString::fromUtf8(utf8)));
}

// Row `r`'s texts run from the end of the row before to its own end.
struct Unpacked
{
    // The pointers lead into the buffer of the decompressed block, so they hold only until that
    // buffer is resized or freed.
    quint64 rows = 0;
    const char *ids = nullptr;
    const char *ends = nullptr;
    const char *texts = nullptr;
    quint32 textSize = 0;

    qlonglong id(quint64 r) const
    {
        qlonglong v;
        // The buffer is plain bytes, so the value is copied out rather than read through a cast
        // pointer.
        std::memcpy(&v, ids + r * sizeof v, sizeof v);
        return v;
    }
    quint32 end(quint64 r) const
    {
        quint32 v;
        std::memcpy(&v, ends + r * sizeof v, sizeof v);
        return v;
    }
};

// The first place of `needle` in [from, end): its first byte by memchr, then the rest. A
// search resumes at each row's end, so it is called about once a row where most rows match: a
// call must cost nearly nothing to start, which memmem's tables do not.
const char *findIn(const char *from, const char *end, QByteArrayView needle)
{
    // The needle must hold at least one byte, as both front() and size() - 1 rely on it.
    const char first = needle.front();
    const size_t rest = size_t(needle.size() - 1);
    while (end - from > qsizetype(rest)) {
        // The last `rest` bytes are left out so that a hit has room for the whole needle: with 10
        // bytes left and a needle of 4, only the first 7 are scanned.
        const auto *at = static_cast<const char *>(std::memchr(from, first, size_t(end - from) - rest));
        if (!at)
            return nullptr;
        if (rest == 0 || std::memcmp(at + 1, needle.data() + 1, rest) == 0)
            return at;
        from = at + 1;
    }
    return nullptr;
}

// Every row of `texts` (split at `end(r)`) holding `needle`, each once, in one pass.
template<typename Row, typename Accept>
void findRows(const char *texts, quint32 size, quint64 rows, QByteArrayView needle, Row end, Accept accept)
{
    quint64 r = 0;
    quint32 from = 0;
    while (from < size && r < rows) {
        const char *hit = findIn(texts + from, texts + size, needle);
        if (!hit)
            return;
        const auto at = quint32(hit - texts);
        // Skips the rows that end at or before the hit. With ends 10 and 25, a hit at 10 belongs
        // to row 1, since an end is one past the row's last byte.
        while (r < rows && end(r) <= at)
            ++r;
        if (r == rows)
            return;
        // A match runs past its row only where the needle holds the row's end marker.
        if (at + quint32(needle.size()) <= end(r))
            accept(r);
        // Going on from the row's end, not from the hit, is what reports a row once however often
        // it matches.
        from = end(r);
        ++r;
    }
}

// Keeps a found row's texts for narrow until they would pass `most`; then all of them are dropped
// and later calls do nothing, while the caller goes on collecting IDs. With 90 bytes held and a
// limit of 100, a row of 20 drops everything.
void keepText(LinkTextCopy::Found &found, const char *texts, quint32 from, quint32 to, qsizetype most)
{
    if (!found.withTexts)
        return;
    if (found.texts.size() + (to - from) > most) {
        found.withTexts = false;
        found.texts.clear();
        found.ends.clear();
        return;
    }
    found.texts.append(texts + from, to - from);
    // Ends count from the start of found.texts, not of the source: a first kept row at 10 to 25
    // gets the end 15.
    found.ends.push_back(quint32(found.texts.size()));
}

} // namespace

QByteArray LinkTextCopy::fold(QByteArrayView utf8)
{
    QByteArray folded;
    appendFolded(folded, utf8);
    return folded;
}

QByteArray LinkTextCopy::fold(const QString &text)
{
    // Folds whole code points, so characters outside the 16-bit range fold too. Each gives exactly
    // one code point: "ß" stays as it is and does not match "ss".
    QList<uint> points = text.toUcs4();
    for (uint &point : points)
        point = QChar::toCaseFolded(char32_t(point));
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size()).toUtf8();
}

void LinkTextCopy::read(SqliteDatabase &db, const std::atomic<bool> &stop)
{
    m_blocks.clear();
    m_written.clear();
    m_replaced.clear();
    const QByteArray id = LinkSchema::Columns[LinkSchema::IdColumn].name;
    // The order makes IDs ascend within and across blocks, which join depends on.
    SqliteStatement rows = db.prepare("SELECT " + id + ", Link, MemoData, Comments FROM " + LinkSchema::TableName
                                      + " ORDER BY " + id);
    std::vector<qlonglong> ids;
    std::vector<quint32> ends;
    QByteArray texts;
    texts.reserve(BlockText + 1024);
    while (rows.step()) {
        ids.push_back(rows.columnInt64(0));
        for (int column = 1; column <= 3; ++column) {
            appendFolded(texts, rows.columnUtf8(column));
            texts.append(TextEnd);
        }
        ends.push_back(quint32(texts.size()));
        // Tested after a whole row, so a row is never split and a block may exceed the limit:
        // 65,000 bytes plus a row of 2,000 close it at 67,000.
        if (texts.size() >= BlockText) {
            // Stopping leaves only the blocks packed so far, so the copy then lacks the remaining
            // rows.
            if (stop.load(std::memory_order_relaxed))
                return;
            pack(ids, ends, texts);
            ids.clear();
            ends.clear();
            texts.clear();
        }
    }
    if (!ids.empty())
        pack(ids, ends, texts);
    m_blocks.shrink_to_fit();
}

// Lays a block out as row count, IDs, ends, texts, the order searchBlocks takes it apart in. For 2
// rows that is 8 + 16 + 8 bytes, so the texts start at byte 32.
void LinkTextCopy::pack(const std::vector<qlonglong> &ids, const std::vector<quint32> &ends, const QByteArray &texts)
{
    const quint64 rows = ids.size();
    QByteArray raw;
    raw.reserve(qsizetype(sizeof rows + rows * (sizeof(qlonglong) + sizeof(quint32))) + texts.size());
    raw.append(reinterpret_cast<const char *>(&rows), sizeof rows);
    raw.append(reinterpret_cast<const char *>(ids.data()), qsizetype(rows * sizeof(qlonglong)));
    raw.append(reinterpret_cast<const char *>(ends.data()), qsizetype(rows * sizeof(quint32)));
    raw.append(texts);
    QByteArray packed(LZ4_compressBound(int(raw.size())), Qt::Uninitialized);
    const int size = LZ4_compress_default(raw.constData(), packed.data(), int(raw.size()), int(packed.size()));
    if (size <= 0)
        throw DatabaseError(QStringLiteral("The filter could not hold the table's texts."));
    packed.truncate(size);
    // The buffer was sized for LZ4's worst case; the surplus is given back because the block stays
    // in memory.
    packed.squeeze();
    m_blocks.push_back({std::move(packed), quint32(raw.size()), quint32(rows)});
}

void LinkTextCopy::store(qlonglong id, const QString &link, const QString &note, const QString &comments)
{
    QByteArray texts;
    for (const QString *text : {&link, &note, &comments}) {
        texts.append(fold(*text));
        texts.append(TextEnd);
    }
    m_written.insert(id, texts);
    // Hides any older copy of the row in the blocks, which are not repacked.
    m_replaced.insert(id);
}

void LinkTextCopy::remove(qlonglong id)
{
    m_written.remove(id);
    // The mark stays although the row is gone, or searchBlocks would still find its packed copy.
    m_replaced.insert(id);
}

qsizetype LinkTextCopy::heldBytes() const
{
    qsizetype bytes = qsizetype(m_blocks.capacity() * sizeof(Block));
    for (const Block &block : m_blocks)
        bytes += block.packed.capacity();
    for (const QByteArray &texts : m_written)
        bytes += texts.capacity() + qsizetype(sizeof(qlonglong));
    return bytes + m_replaced.size() * qsizetype(sizeof(qlonglong));
}

// Searches blocks `first` up to but not including `last`. It writes only to its own locals, so
// separate ranges can run side by side as long as read, store and remove do not run meanwhile.
LinkTextCopy::Found LinkTextCopy::searchBlocks(QByteArrayView needle, qsizetype first, qsizetype last,
                                               qsizetype mostText, const std::atomic<bool> &stop) const
{
    Found found;
    std::vector<char> raw;
    for (qsizetype b = first; b < last; ++b) {
        if (stop.load(std::memory_order_relaxed)) {
            // Marks the result as partial; join carries the mark into the combined result.
            found.abandoned = true;
            return found;
        }
        const Block &block = m_blocks[size_t(b)];
        raw.resize(block.rawSize);
        if (LZ4_decompress_safe(block.packed.constData(), raw.data(), int(block.packed.size()), int(block.rawSize))
            != int(block.rawSize))
            continue;
        Unpacked u;
        std::memcpy(&u.rows, raw.data(), sizeof u.rows);
        u.ids = raw.data() + sizeof u.rows;
        u.ends = u.ids + u.rows * sizeof(qlonglong);
        u.texts = u.ends + u.rows * sizeof(quint32);
        u.textSize = quint32(raw.data() + raw.size() - u.texts);
        findRows(u.texts, u.textSize, u.rows, needle, [&u](quint64 r) { return u.end(r); }, [&](quint64 r) {
            const qlonglong id = u.id(r);
            // The packed texts of this row are out of date: a stored row is found by searchWritten
            // instead, a removed one not at all.
            if (!m_replaced.isEmpty() && m_replaced.contains(id))
                return;
            found.ids.append(id);
            keepText(found, u.texts, r == 0 ? 0 : u.end(r - 1), u.end(r), mostText);
        });
    }
    return found;
}

LinkTextCopy::Found LinkTextCopy::searchWritten(QByteArrayView needle) const
{
    QList<qlonglong> ids;
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        if (QByteArrayView(it.value()).indexOf(needle) >= 0)
            ids.append(it.key());
    }
    // join takes the first ID as the smallest, so the list must ascend.
    std::sort(ids.begin(), ids.end());
    Found found;
    for (const qlonglong id : std::as_const(ids)) {
        found.ids.append(id);
        const QByteArray &texts = m_written[id];
        keepText(found, texts.constData(), 0, quint32(texts.size()), MostFoundText);
    }
    return found;
}

// Looks only at rows already found, so it is right only when `needle` contains the previous one:
// "link" after "lin", not the reverse. `previous` must still have its texts, and changes stored
// since are not seen.
LinkTextCopy::Found LinkTextCopy::narrow(const Found &previous, QByteArrayView needle)
{
    Found found;
    findRows(previous.texts.constData(), quint32(previous.texts.size()), previous.ids.size(), needle,
             [&previous](quint64 r) { return previous.ends[r]; }, [&](quint64 r) {
                 found.ids.append(previous.ids.at(qsizetype(r)));
                 keepText(found, previous.texts.constData(), r == 0 ? 0 : previous.ends[r - 1], previous.ends[r],
                          MostFoundText);
             });
    return found;
}

// Expects the parts in block order, each ascending by ID. `written` is moved to the end of
// `parts`, so the caller's vector is changed.
LinkTextCopy::Found LinkTextCopy::join(std::vector<Found> &parts, Found written)
{
    Found all;
    qsizetype count = written.ids.size();
    for (const Found &part : parts)
        count += part.ids.size();
    all.ids.reserve(count);
    parts.push_back(std::move(written));
    qsizetype textSize = 0;
    for (Found &part : parts) {
        all.abandoned = all.abandoned || part.abandoned;
        all.withTexts = all.withTexts && part.withTexts;
        textSize += part.texts.size();
    }
    // The limit holds for the sum as well: parts that each kept their texts may together pass it,
    // and then only the IDs are returned.
    all.withTexts = all.withTexts && textSize <= MostFoundText;
    if (all.withTexts)
        all.texts.reserve(textSize);
    const Found &late = parts.back();
    // When every written ID lies above the blocks' IDs, appending is enough. With parts ending at
    // 40 and 90, written rows from 95 on are appended, while one at 70 needs the merge.
    const bool lateInOrder = late.ids.isEmpty() || parts.size() == 1
        || std::all_of(parts.begin(), parts.end() - 1, [&late](const Found &p) {
               return p.ids.isEmpty() || p.ids.last() < late.ids.first();
           });
    if (lateInOrder) {
        for (const Found &part : parts) {
            const quint32 base = quint32(all.texts.size());
            all.ids.append(part.ids);
            if (all.withTexts) {
                all.texts.append(part.texts);
                // Ends are shifted by the text already joined: after 100 bytes, a part's ends 20
                // and 45 become 120 and 145.
                for (const quint32 end : part.ends)
                    all.ends.push_back(base + end);
            }
        }
        return all;
    }
    // Merge by ID: the blocks' rows in order, the written ones among them.
    struct Row
    {
        qlonglong id;
        // Points into `parts`, which must not grow or be reordered until the merge is done.
        const Found *part;
        qsizetype index;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (const Found &part : parts) {
        for (qsizetype i = 0; i < part.ids.size(); ++i)
            rows.push_back({part.ids.at(i), &part, i});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.id < b.id; });
    for (const Row &row : rows) {
        all.ids.append(row.id);
        if (all.withTexts) {
            const quint32 from = row.index == 0 ? 0 : row.part->ends[size_t(row.index - 1)];
            all.texts.append(row.part->texts.constData() + from, row.part->ends[size_t(row.index)] - from);
            all.ends.push_back(quint32(all.texts.size()));
        }
    }
    return all;
}
