#include "store/LinkIndex.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype MinimumCapacity = 16;
constexpr quint64 Bytes01 = 0x0101010101010101ull;
constexpr quint64 Bytes80 = 0x8080808080808080ull;

// A to Z of eight bytes at once lowered; other bytes, 0x80 and above included, stay.
quint64 lowerAsciiWord(quint64 w)
{
    const quint64 low7 = w & ~Bytes80;
    const quint64 atLeastA = low7 + (0x80 - 'A') * Bytes01;
    const quint64 aboveZ = low7 + (0x80 - 'Z' - 1) * Bytes01;
    const quint64 upper = (atLeastA ^ aboveZ) & ~w & Bytes80;
    return w | (upper >> 2);
}

quint64 mix(quint64 h, quint64 w)
{
    h ^= w;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

void insertAscending(QList<int> &positions, int position)
{
    positions.insert(std::lower_bound(positions.cbegin(), positions.cend(), position), position);
}

} // namespace

quint32 LinkIndex::hashOf(const QString &text)
{
    // Case folding maps every letter case of a text to one form, one UTF-16 unit for one, as a
    // case-blind comparison does. For text below 0x80 it is lowering A to Z, which the byte hash
    // does itself, so such text is only narrowed.
    QVarLengthArray<char, 256> narrow(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0x80) {
            const QByteArray folded = text.toCaseFolded().toUtf8();
            return hashOfUtf8(folded.constData(), folded.size());
        }
        narrow[i] = char(c);
    }
    return hashOfUtf8(narrow.constData(), narrow.size());
}

quint32 LinkIndex::hashOfUtf8(const char *bytes, qsizetype size, bool *ascii)
{
    quint64 h = quint64(size) * 0xC2B2AE3D27D4EB4Full;
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, bytes + i, 8);
        any |= w;
        h = mix(h, lowerAsciiWord(w));
    }
    if (i < size) {
        quint64 w = 0;
        std::memcpy(&w, bytes + i, size_t(size - i));
        any |= w;
        h = mix(h, lowerAsciiWord(w));
    }
    if (ascii)
        *ascii = (any & Bytes80) == 0;
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return quint32(h);
}

bool LinkIndex::isAscii(const char *bytes, qsizetype size)
{
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, bytes + i, 8);
        any |= w;
    }
    for (; i < size; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return (any & Bytes80) == 0;
}

void LinkIndex::clear()
{
    m_slots.clear();
    m_used = 0;
    m_later.clear();
}

void LinkIndex::reserve(qsizetype count)
{
    qsizetype capacity = MinimumCapacity;
    while (capacity < 2 * count)
        capacity *= 2;
    if (capacity > m_slots.size())
        rehash(capacity);
}

void LinkIndex::assign(const QList<quint32> &hashes, const QList<int> *positions)
{
    Q_ASSERT(!positions || positions->size() == hashes.size());
    clear();
    reserve(hashes.size());
    // The slots are visited in no order and each visit would wait for memory: each is fetched
    // some entries ahead of its use.
    constexpr qsizetype Ahead = 16;
    const qsizetype mask = m_slots.size() - 1;
    for (qsizetype i = 0; i < hashes.size(); ++i) {
        if (i + Ahead < hashes.size())
            __builtin_prefetch(m_slots.constData() + (hashes.at(i + Ahead) & mask));
        insert(positions ? positions->at(i) : int(i), hashes.at(i));
    }
}

void LinkIndex::unshare()
{
    m_slots.detach();
    m_later.detach();
}

void LinkIndex::insert(int position, quint32 hash)
{
    growIfFull();
    Slot *cells = m_slots.data();
    const qsizetype mask = m_slots.size() - 1;
    // One probe finds either the hash's slot or the free slot where it belongs.
    qsizetype i = hash & mask;
    while (cells[i].position >= 0 && cells[i].hash != hash)
        i = (i + 1) & mask;
    Slot &slot = cells[i];
    if (slot.position < 0) {
        slot = { hash, position };
        ++m_used;
        return;
    }
    QList<int> &later = m_later[hash];
    if (position < slot.position)
        insertAscending(later, std::exchange(slot.position, position));
    else
        insertAscending(later, position);
}

void LinkIndex::remove(int position, quint32 hash)
{
    const qsizetype found = findSlot(hash);
    Q_ASSERT(found >= 0);
    if (found < 0)
        return;
    Slot &slot = m_slots[found];
    const auto later = m_later.find(hash);
    if (slot.position == position) {
        if (later == m_later.end()) {
            eraseSlot(found);
            return;
        }
        slot.position = later->takeFirst();
    } else {
        Q_ASSERT(later != m_later.end());
        if (later == m_later.end())
            return;
        const auto at = std::lower_bound(later->begin(), later->end(), position);
        if (at != later->end() && *at == position)
            later->erase(at);
    }
    if (later->isEmpty())
        m_later.erase(later);
}

void LinkIndex::closeGap(int position)
{
    // One sweep over the slots: a plain loop over 8-byte slots, bound by memory speed.
    Slot *const end = m_slots.data() + m_slots.size();
    for (Slot *slot = m_slots.data(); slot != end; ++slot)
        slot->position -= slot->position > position ? 1 : 0;
    for (QList<int> &positions : m_later) {
        for (auto it = std::upper_bound(positions.begin(), positions.end(), position); it != positions.end(); ++it)
            --*it;
    }
}

qsizetype LinkIndex::findSlot(quint32 hash) const
{
    if (m_used == 0)
        return -1;
    const qsizetype mask = m_slots.size() - 1;
    for (qsizetype i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots.at(i);
        if (slot.position < 0)
            return -1;
        if (slot.hash == hash)
            return i;
    }
}

void LinkIndex::eraseSlot(qsizetype slot)
{
    // Linear probing without tombstones: pull back each later slot of the run that may sit
    // in the gap, so every lookup still ends at the first free slot.
    Slot *cells = m_slots.data();
    const qsizetype mask = m_slots.size() - 1;
    qsizetype gap = slot;
    for (qsizetype i = (slot + 1) & mask; cells[i].position >= 0; i = (i + 1) & mask) {
        const qsizetype home = cells[i].hash & mask;
        // The entry may move into the gap unless its home lies cyclically in (gap, i].
        const bool homeAfterGap = gap <= i ? (home > gap && home <= i) : (home > gap || home <= i);
        if (!homeAfterGap) {
            cells[gap] = cells[i];
            gap = i;
        }
    }
    cells[gap] = Slot();
    --m_used;
}

void LinkIndex::growIfFull()
{
    if (2 * (m_used + 1) > m_slots.size())
        rehash(std::max(MinimumCapacity, 2 * m_slots.size()));
}

void LinkIndex::rehash(qsizetype capacity)
{
    const QList<Slot> old = std::exchange(m_slots, QList<Slot>(capacity));
    Slot *cells = m_slots.data();
    const qsizetype mask = capacity - 1;
    for (const Slot &slot : old) {
        if (slot.position < 0)
            continue;
        qsizetype i = slot.hash & mask;
        while (cells[i].position >= 0)
            i = (i + 1) & mask;
        cells[i] = slot;
    }
}
