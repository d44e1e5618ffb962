#include "store/SitePrefixes.h"

#include <QVarLengthArray>

#include <algorithm>
#include <string_view>

namespace {

// Removed prefixes stay in the buffer until they are this many units and half of it.
constexpr qsizetype CompactAbove = 1 << 18;

using Units = std::u16string_view;

template<typename Buffer>
void appendUnits(Buffer &out, const char16_t *units, qsizetype count)
{
    const qsizetype start = out.size();
    out.resize(start + count);
    std::copy_n(units, count, out.data() + start);
}

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// Appends the folding of `text`: below 0x80 that is lowering A to Z, as the exact comparison's.
template<typename Buffer>
void appendFolded(Buffer &out, QStringView text)
{
    const qsizetype start = out.size();
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            out.resize(start);
            const QString folded = text.toString().toCaseFolded();
            appendUnits(out, reinterpret_cast<const char16_t *>(folded.utf16()), folded.size());
            return;
        }
        out.append(lowerAscii(c.unicode()));
    }
}

Units unitsOf(QStringView text)
{
    return Units(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

void insertAscending(QList<int> &positions, int position)
{
    positions.insert(std::lower_bound(positions.cbegin(), positions.cend(), position), position);
}

} // namespace

void SitePrefixes::Unsorted::add(int position, QStringView prefix)
{
    appendFolded(text, prefix);
    ends.append(text.size());
    positions.append(position);
}

void SitePrefixes::Unsorted::addUtf8(int position, const char *bytes, qsizetype size, bool ascii)
{
    if (ascii) {
        for (qsizetype i = 0; i < size; ++i)
            text.append(lowerAscii(char16_t(static_cast<unsigned char>(bytes[i]))));
    } else {
        appendFolded(text, QString::fromUtf8(bytes, size));
    }
    ends.append(text.size());
    positions.append(position);
}

QString SitePrefixes::fold(QStringView text)
{
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return text.toString().toCaseFolded();
        folded.append(QChar(lowerAscii(c.unicode())));
    }
    return folded;
}

bool SitePrefixes::isEmpty() const
{
    return m_entries.isEmpty();
}

void SitePrefixes::clear()
{
    m_entries.clear();
    m_text.clear();
    m_unused = 0;
    m_later.clear();
}

void SitePrefixes::assign(Unsorted &&prefixes)
{
    clear();
    m_text = std::move(prefixes.text);
    const qsizetype count = prefixes.positions.size();
    QList<Entry> all(count);
    qsizetype begin = 0;
    for (qsizetype i = 0; i < count; ++i) {
        all[i] = {begin, qint32(prefixes.ends.at(i) - begin), -1, prefixes.positions.at(i)};
        begin = prefixes.ends.at(i);
    }
    std::sort(all.begin(), all.end(), [this](const Entry &a, const Entry &b) {
        const int order = textOf(a).compare(textOf(b));
        return order < 0 || (order == 0 && a.position < b.position);
    });
    // In sorted order the prefixes an entry begins with are the ones still on the stack: every
    // entry between a prefix and a text that begins with it begins with it too.
    m_entries.reserve(count);
    QList<qint32> stack;
    for (const Entry &entry : std::as_const(all)) {
        const Units text = textOf(entry);
        if (!m_entries.isEmpty() && textOf(m_entries.constLast()) == text) {
            m_later[QString::fromUtf16(text.data(), qsizetype(text.size()))].append(entry.position);
            m_unused += entry.size;
            continue;
        }
        while (!stack.isEmpty() && !text.starts_with(textOf(m_entries.at(stack.constLast()))))
            stack.removeLast();
        Entry kept = entry;
        kept.parent = stack.isEmpty() ? -1 : stack.constLast();
        m_entries.append(kept);
        stack.append(qint32(m_entries.size() - 1));
    }
}

void SitePrefixes::insert(int position, QStringView prefix)
{
    const QString folded = fold(prefix);
    const Units text = unitsOf(folded);
    const qsizetype found = find(folded);
    if (found >= 0) {
        Entry &entry = m_entries[found];
        QList<int> &later = m_later[folded];
        insertAscending(later, position < entry.position ? std::exchange(entry.position, position) : position);
        return;
    }
    // The new prefix's own parent sorts before it; prefixes that begin with it follow it at once,
    // and those whose parent was its parent now have it as theirs.
    const qint32 parent = qint32(longestEntry(folded));
    const qsizetype at = upperBound(folded);
    for (Entry &entry : m_entries)
        entry.parent += entry.parent >= at ? 1 : 0;
    m_entries.insert(at, Entry{m_text.size(), qint32(text.size()), parent, position});
    appendUnits(m_text, text.data(), qsizetype(text.size()));
    for (qsizetype i = at + 1; i < m_entries.size() && textOf(m_entries.at(i)).starts_with(text); ++i) {
        if (m_entries.at(i).parent == parent)
            m_entries[i].parent = qint32(at);
    }
}

void SitePrefixes::remove(int position, QStringView prefix)
{
    const QString folded = fold(prefix);
    const qsizetype found = find(folded);
    Q_ASSERT(found >= 0);
    if (found < 0)
        return;
    Entry &entry = m_entries[found];
    const auto later = m_later.find(folded);
    if (entry.position != position) {
        Q_ASSERT(later != m_later.end());
        if (later == m_later.end())
            return;
        later->removeOne(position);
        if (later->isEmpty())
            m_later.erase(later);
        return;
    }
    if (later != m_later.end()) {
        entry.position = later->takeFirst();
        if (later->isEmpty())
            m_later.erase(later);
        return;
    }
    const Entry gone = entry;
    const Units text = textOf(gone);
    for (qsizetype i = found + 1; i < m_entries.size() && textOf(m_entries.at(i)).starts_with(text); ++i) {
        if (m_entries.at(i).parent == found)
            m_entries[i].parent = gone.parent;
    }
    m_entries.removeAt(found);
    for (Entry &kept : m_entries)
        kept.parent -= kept.parent > found ? 1 : 0;
    forget(gone);
}

void SitePrefixes::closeGap(int position)
{
    for (Entry &entry : m_entries)
        entry.position -= entry.position > position ? 1 : 0;
    for (QList<int> &positions : m_later) {
        for (auto it = std::upper_bound(positions.begin(), positions.end(), position); it != positions.end(); ++it)
            --*it;
    }
}

int SitePrefixes::longest(QStringView address) const
{
    if (m_entries.isEmpty())
        return -1;
    QVarLengthArray<char16_t, 256> folded;
    appendFolded(folded, address);
    const qsizetype entry = longestEntry(QStringView(folded.constData(), folded.size()));
    return entry < 0 ? -1 : m_entries.at(entry).position;
}

std::u16string_view SitePrefixes::textOf(const Entry &entry) const
{
    return Units(m_text.constData() + entry.offset, size_t(entry.size));
}

qsizetype SitePrefixes::upperBound(QStringView folded) const
{
    const Units text = unitsOf(folded);
    const auto at = std::upper_bound(m_entries.cbegin(), m_entries.cend(), text,
                                     [this](Units value, const Entry &entry) { return value < textOf(entry); });
    return at - m_entries.cbegin();
}

qsizetype SitePrefixes::find(QStringView folded) const
{
    const qsizetype before = upperBound(folded) - 1;
    return before >= 0 && textOf(m_entries.at(before)) == unitsOf(folded) ? before : -1;
}

qsizetype SitePrefixes::longestEntry(QStringView folded) const
{
    // The last prefix not above the text: it is the answer when it begins the text; otherwise
    // the answer is one of the prefixes it begins with, the longest no longer than what the two
    // have in common.
    qsizetype entry = upperBound(folded) - 1;
    if (entry < 0)
        return -1;
    const Units text = unitsOf(folded);
    const Units before = textOf(m_entries.at(entry));
    const size_t shorter = std::min(text.size(), before.size());
    size_t common = 0;
    while (common < shorter && text[common] == before[common])
        ++common;
    while (entry >= 0 && size_t(m_entries.at(entry).size) > common)
        entry = m_entries.at(entry).parent;
    return entry;
}

void SitePrefixes::forget(const Entry &entry)
{
    m_unused += entry.size;
    if (m_unused <= CompactAbove || 2 * m_unused <= m_text.size())
        return;
    QList<char16_t> text;
    text.reserve(m_text.size() - m_unused);
    for (Entry &kept : m_entries) {
        const qsizetype offset = text.size();
        appendUnits(text, m_text.constData() + kept.offset, kept.size);
        kept.offset = offset;
    }
    m_text = std::move(text);
    m_unused = 0;
}
