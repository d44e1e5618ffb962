/*
 * Keeps the links as slices of one UTF-8 buffer and finds the entry that an address matches. The
 * entry list, the hash index and the site link rule refer to entries by the same positions, so a
 * change has to reach all three. New text is appended to the buffer, while the bytes of replaced
 * and removed entries are merely counted until a compaction drops them. Compaction moves offsets
 * but not positions, so it runs as the last step of a change.
 */
#include "store/LinkCache.h"

#include "store/LinkRule.h"
#include "platform/AppError.h"
#include "platform/Utf8Text.h"

namespace {

// Replaced and removed texts stay in the buffer until they are this much and half of it.
constexpr qsizetype CompactAbove = 1 << 20;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// True for an empty text too. In ASCII text each UTF-16 unit is one UTF-8 byte, which the byte
// comparisons below rely on.
bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

int LinkCache::count() const
{
    return int(m_entries.size());
}

QString LinkCache::at(int index) const
{
    checkIndex(index);
    return textOf(m_entries.at(index));
}

int LinkCache::indexOf(const QString &text) const
{
    if (m_entries.isEmpty())
        return -1;
    const bool ascii = isAscii(text);
    // An equal hash only makes a candidate; the texts themselves decide.
    return m_index.first(LinkIndex::hashOf(text),
                         [&](int position) { return matches(m_entries.at(position), text, ascii); });
}

LinkMatch LinkCache::match(const QString &address) const
{
    const int exact = indexOf(address);
    // Not worked out after an exact hit; false merely selects the slower comparison in
    // prefixBegins().
    const bool ascii = exact < 0 && isAscii(address);
    return m_rule.match(address, exact, exact >= 0 && isSiteLink(m_entries.at(exact)),
                        [&](int position, qsizetype size) {
                            return prefixBegins(m_entries.at(position), size, address, ascii);
                        });
}

void LinkCache::append(const QString &text)
{
    const Entry entry = store(text);
    m_entries.append(entry);
    m_index.insert(count() - 1, entry.hash);
    m_rule.added(count() - 1, text);
}

void LinkCache::replace(int index, const QString &text)
{
    checkIndex(index);
    const Entry old = m_entries.at(index);
    const Entry entry = store(text);
    m_entries[index] = entry;
    // With an equal hash the index already leads to this position.
    if (entry.hash != old.hash) {
        m_index.remove(index, old.hash);
        m_index.insert(index, entry.hash);
    }
    // The old bytes are still readable here, since store() only appends. An empty string stands
    // for an old text that was no site link.
    m_rule.replaced(index, isSiteLink(old) ? textOf(old) : QString(), text);
    // Last, as compaction keeps only what m_entries refers to and would leave the offset in `old`
    // stale.
    forget(old);
}

void LinkCache::removeAt(int index)
{
    checkIndex(index);
    const Entry old = m_entries.at(index);
    m_index.remove(index, old.hash);
    m_entries.removeAt(index);
    // Follows the removal of the entry's own slot: taking out position 2 of 5 turns 3 and 4 into 2
    // and 3.
    m_index.closeGap(index);
    m_rule.removed(index, isSiteLink(old) ? textOf(old) : QString());
    forget(old);
}

void LinkCache::clear()
{
    m_text.clear();
    m_unused = 0;
    m_entries.clear();
    m_index.clear();
    m_rule.clear();
}

void LinkCache::reserve(int count)
{
    m_entries.reserve(count);
    m_index.reserve(count);
}

LinkCache LinkCache::fromUtf8(QByteArray texts, const QList<qsizetype> &ends, const QList<quint32> &hashes,
                              const LinkIndex *filled)
{
    Q_ASSERT(ends.size() == hashes.size());
    LinkCache cache;
    cache.m_text = std::move(texts);
    // Room to grow, so the first changes after a start do not copy the whole list; untouched,
    // the room costs address space, not memory.
    cache.m_text.reserve(cache.m_text.size() + cache.m_text.size() / 4 + 4096);
    cache.m_entries.reserve(ends.size() + ends.size() / 4 + 64);
    cache.m_entries.resize(ends.size());
    qsizetype begin = 0;
    SitePrefixes::Gathered sites;
    if (!ends.isEmpty() && LinkRule::isSiteLinkUtf8(cache.m_text.constData(), ends.constFirst())) {
        // Room for every link when the first is a site link, as in a table made of them; other
        // tables' site links, few as a rule, grow the lists as they come.
        sites.positions.reserve(ends.size());
        sites.hashes.reserve(ends.size());
        sites.sizes.reserve(ends.size());
    }
    // Each text begins where the one before ended: ends of 5 and 12 give offset 0 with size 5,
    // then offset 5 with size 7.
    for (qsizetype i = 0; i < ends.size(); ++i) {
        Entry &entry = cache.m_entries[i];
        entry.offset = begin;
        entry.hash = hashes[i];
        entry.size = quint32(ends[i] - begin);
        const char *bytes = cache.m_text.constData() + begin;
        entry.ascii = LinkIndex::isAscii(bytes, entry.size);
        // The prefix is the site link without its last byte, hence the size less one.
        if (LinkRule::isSiteLinkUtf8(bytes, entry.size))
            sites.addUtf8(int(i), bytes, entry.size - 1, entry.ascii);
        begin = ends[i];
    }
    if (!sites.positions.isEmpty())
        cache.m_rule.assign(std::move(sites));
    if (filled) {
        // A copy of memory in order is much quicker than filling slots in no order.
        cache.m_index = *filled;
        cache.m_index.unshare();
    } else {
        cache.m_index.assign(hashes);
    }
    return cache;
}

QString LinkCache::textOf(const Entry &entry) const
{
    return textFromUtf8(QByteArrayView(m_text.constData() + entry.offset, entry.size));
}

bool LinkCache::matches(const Entry &entry, const QString &text, bool textAscii) const
{
    if (entry.ascii && textAscii) {
        // For ASCII on both sides, bytes and UTF-16 units count alike, so unequal sizes settle it.
        if (entry.size != quint32(text.size()))
            return false;
        const char *bytes = m_text.constData() + entry.offset;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (lowerAscii(bytes[i]) != lowerAscii(char(text.at(i).unicode())))
                return false;
        }
        return true;
    }
    return LinkRule::sameLink(textOf(entry), text);
}

void LinkCache::checkIndex(int index) const
{
    // Also catches the -1 of a failed indexOf(), which LinkCacheFollower::entryOf() passes to at()
    // for this purpose.
    if (index < 0 || index >= count())
        throw AppError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Adds only the bytes; the caller must put the returned entry into m_entries, or a compaction
// drops them.
LinkCache::Entry LinkCache::store(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Entry entry;
    entry.offset = m_text.size();
    entry.hash = LinkIndex::hashOf(text);
    entry.size = quint32(utf8.size());
    entry.ascii = LinkIndex::isAscii(utf8.constData(), utf8.size());
    m_text.append(utf8);
    return entry;
}

bool LinkCache::isSiteLink(const Entry &entry) const
{
    return LinkRule::isSiteLinkUtf8(m_text.constData() + entry.offset, entry.size);
}

bool LinkCache::prefixBegins(const Entry &entry, qsizetype size, const QString &address, bool addressAscii) const
{
    // `size` counts UTF-16 units of the address; the bound keeps the loop below from reading past
    // its end.
    if (!isSiteLink(entry) || size > address.size())
        return false;
    if (entry.ascii && addressAscii) {
        if (qsizetype(entry.size) - 1 != size)
            return false;
        const char *bytes = m_text.constData() + entry.offset;
        for (qsizetype i = 0; i < size; ++i) {
            if (lowerAscii(bytes[i]) != lowerAscii(char(address.at(i).unicode())))
                return false;
        }
        return true;
    }
    // The exact rule's comparison, on the address's beginning.
    const QString text = textOf(entry);
    const QStringView prefix = LinkRule::sitePrefix(text);
    return prefix.size() == size && LinkRule::sameLink(QStringView(address).left(size), prefix);
}

void LinkCache::forget(const Entry &entry)
{
    m_unused += entry.size;
    // Both limits must be passed: a 3 MiB buffer is compacted once more than 1.5 MiB is unused, a
    // 1.5 MiB one only above 1 MiB.
    if (m_unused <= CompactAbove || 2 * m_unused <= m_text.size())
        return;
    QByteArray text;
    text.reserve(m_text.size() - m_unused);
    // Copies in table order, giving each entry its new offset; sizes and hashes stay.
    for (Entry &kept : m_entries) {
        const qsizetype offset = text.size();
        text.append(m_text.constData() + kept.offset, kept.size);
        kept.offset = offset;
    }
    m_text = std::move(text);
    m_unused = 0;
}
