/*
 * Narrows down which site link prefixes may begin an address, by hashing case-folded text. Adding
 * a prefix enters its hash in the index, sets a bit in the filter and counts its length; gather()
 * then hashes an address once and yields a candidate for each length in use. Both sides must feed
 * the same folded units to RunningHash, so a change to folding or hashing has to reach hashOf(),
 * addUtf8() and gather() alike.
 */
#include "store/SitePrefixes.h"

#include "platform/Utf8Text.h"

#include <cstring>

namespace {

constexpr quint64 Seed = 0x9E3779B97F4A7C15ull;
constexpr quint64 Multiplier = 0xC2B2AE3D27D4EB4Full;

char16_t lowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// A hash over folded units taken four to a word: the state after each whole word follows from
// the one before, and each beginning adds at most its last part word, so all beginnings of an
// address are hashed in one pass.
class RunningHash
{
public:
    void add(char16_t unit)
    {
        // Units fill the word from its low end: after "ab" it holds 0x00620061.
        m_word |= quint64(unit) << (16 * (m_size % 4));
        if (++m_size % 4 == 0) {
            m_state = mix(m_state, m_word);
            m_word = 0;
        }
    }

    // ASCII bytes, folded by lowering A to Z, four at a time where a word begins.
    void addAscii(const char *bytes, qsizetype size)
    {
        qsizetype i = 0;
        for (; i < size && m_size % 4 != 0; ++i)
            add(lowerAscii(char16_t(bytes[i])));
        for (; i + 4 <= size; i += 4) {
            quint32 four;
            std::memcpy(&four, bytes + i, 4);
            // Every byte is below 0x80, so no sum carries into the next byte.
            const quint32 upper = ((four + (0x80 - 'A') * 0x01010101u) ^ (four + (0x80 - 'Z' - 1) * 0x01010101u))
                & 0x80808080u;
            // Only for A to Z do the two sums differ in the top bit: 'A' gives 0x80 and 0x66, 'a'
            // gives 0xA0 and 0x86. Shifted right by two, that bit is 0x20, which turns 0x41 into
            // 0x61.
            quint64 units = four | (upper >> 2);
            // Spreads the four bytes into four 16-bit units, the layout add() builds, so both ways
            // give the same hash.
            units = (units | (units << 16)) & 0x0000FFFF0000FFFFull;
            units = (units | (units << 8)) & 0x00FF00FF00FF00FFull;
            m_state = mix(m_state, units);
            m_size += 4;
        }
        for (; i < size; ++i)
            add(lowerAscii(char16_t(bytes[i])));
    }

    quint32 value() const
    {
        // The part word is mixed into the result only, so more units can follow. The size tells
        // apart texts whose words are equal, such as "a" and "a" with a zero unit after it.
        quint64 h = (m_size % 4 == 0 ? m_state : mix(m_state, m_word)) ^ quint64(m_size);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return quint32(h);
    }

private:
    static quint64 mix(quint64 h, quint64 w)
    {
        h = (h ^ w) * Multiplier;
        return h ^ (h >> 29);
    }

    quint64 m_state = Seed;
    quint64 m_word = 0;
    qsizetype m_size = 0;
};

bool isAsciiText(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

void SitePrefixes::Gathered::add(int position, QStringView prefix)
{
    positions.append(position);
    hashes.append(hashOf(prefix));
    sizes.append(qint32(prefix.size()));
}

void SitePrefixes::Gathered::addUtf8(int position, const char *bytes, qsizetype size, bool ascii)
{
    if (!ascii) {
        // Sizes count UTF-16 units, so text beyond ASCII is decoded first; in ASCII one byte is
        // one unit.
        add(position, textFromUtf8(QByteArrayView(bytes, size)));
        return;
    }
    RunningHash hash;
    hash.addAscii(bytes, size);
    positions.append(position);
    hashes.append(hash.value());
    sizes.append(qint32(size));
}

quint32 SitePrefixes::hashOf(QStringView prefix)
{
    const QString folded = isAsciiText(prefix) ? QString() : prefix.toString().toCaseFolded();
    const QStringView units = folded.isNull() ? prefix : QStringView(folded);
    RunningHash hash;
    for (const QChar c : units)
        hash.add(lowerAscii(c.unicode()));
    return hash.value();
}

bool SitePrefixes::isEmpty() const
{
    return m_count == 0;
}

void SitePrefixes::clear()
{
    m_index.clear();
    m_sizeCounts.clear();
    m_count = 0;
    m_filter.clear();
}

void SitePrefixes::assign(Gathered &&prefixes)
{
    clear();
    m_index.assign(prefixes.hashes, &prefixes.positions);
    // Bits and counts add up, hence the clear() beforehand.
    for (const quint32 hash : std::as_const(prefixes.hashes))
        mark(hash);
    for (const qint32 size : std::as_const(prefixes.sizes))
        countSize(size, 1);
}

void SitePrefixes::insert(int position, QStringView prefix)
{
    const quint32 hash = hashOf(prefix);
    m_index.insert(position, hash);
    mark(hash);
    countSize(prefix.size(), 1);
}

void SitePrefixes::remove(int position, QStringView prefix)
{
    m_index.remove(position, hashOf(prefix));
    // The filter bit stays, as another prefix may share it. The text must be the one inserted, or
    // the wrong length is counted down.
    countSize(prefix.size(), -1);
}

void SitePrefixes::closeGap(int position)
{
    m_index.closeGap(position);
}

void SitePrefixes::gather(QStringView address, QVarLengthArray<Candidate, 32> &candidates) const
{
    const QString folded = isAsciiText(address) ? QString() : address.toString().toCaseFolded();
    const QStringView units = folded.isNull() ? address : QStringView(folded);
    // No beginning longer than the longest length counted can match, so the rest of the address is
    // not hashed. With no counts this is -1 and the loop does not run.
    const qsizetype longest = std::min(units.size(), m_sizeCounts.size() - 1);
    RunningHash hash;
    for (qsizetype size = 1; size <= longest; ++size) {
        hash.add(lowerAscii(units.at(size - 1).unicode()));
        // With prefixes of 3 and 5 units, "abcdef" gives candidates for "abc" and "abcde".
        if (m_sizeCounts.at(size) > 0)
            candidates.append({hash.value(), qint32(size)});
    }
}

void SitePrefixes::mark(quint32 hash)
{
    if (m_filter.isEmpty())
        m_filter.resize((qsizetype(1) << FilterBitsLog2) / 64);
    // The hash's top 20 bits pick the bit, as in mayHold(): 0x00041000 gives bit 65, which is bit
    // 1 of word 1.
    const quint32 bit = hash >> (32 - FilterBitsLog2);
    m_filter[bit / 64] |= quint64(1) << (bit % 64);
}

void SitePrefixes::countSize(qsizetype size, int change)
{
    // The index is the length itself, so a first prefix of 5 units needs 6 entries; the new ones
    // start at zero.
    if (size >= m_sizeCounts.size())
        m_sizeCounts.resize(size + 1);
    m_sizeCounts[size] += change;
    m_count += change;
}
