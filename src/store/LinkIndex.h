#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// Positions in a list of links by the hash of each link's case-folded text, ascending for
// each hash. It holds no text: whoever asks checks the candidates against the texts, so two
// texts with one hash cost one more comparison and nothing else.
//
// The first position of each hash sits in an open-addressing table of hash and position,
// 8 bytes a slot; the further positions of a hash (equal links, or another link with the
// same hash) are kept apart, as they are few.
class LinkIndex
{
public:
    // The hash of `text` ignoring letter case, and the same for UTF-8 bytes; equal ignoring
    // case means equal hashes.
    static quint32 hashOf(const QString &text);
    // `ascii`, when given, tells whether every byte is below 0x80; only then is the hash that of
    // the text ignoring case (other text is folded first, as hashOf does).
    static quint32 hashOfUtf8(const char *bytes, qsizetype size, bool *ascii = nullptr);
    // Only bytes below 0x80, whose case folding is lowering A to Z.
    static bool isAscii(const char *bytes, qsizetype size);

    void clear();
    void reserve(qsizetype count);
    // Replaces everything with positions 0, 1, ... for `hashes`, in one sweep; or with
    // `positions`, ascending, when given.
    void assign(const QList<quint32> &hashes, const QList<int> *positions = nullptr);

    // Makes this copy own all its storage now, so no later change copies it.
    void unshare();

    void insert(int position, quint32 hash);
    void remove(int position, quint32 hash);
    // Every position above `position` goes down by one, after an entry there was removed.
    void closeGap(int position);

    // The first position of `hash` for which `matches(position)` holds, ascending; -1 if none.
    template<typename Matches>
    int first(quint32 hash, Matches matches) const
    {
        const qsizetype slot = findSlot(hash);
        if (slot < 0)
            return -1;
        const int head = m_slots.at(slot).position;
        if (matches(head))
            return head;
        const auto later = m_later.constFind(hash);
        if (later != m_later.cend()) {
            for (const int position : *later) {
                if (matches(position))
                    return position;
            }
        }
        return -1;
    }

private:
    struct Slot
    {
        quint32 hash = 0;
        qint32 position = -1;  // -1: free
    };

    qsizetype findSlot(quint32 hash) const;
    void eraseSlot(qsizetype slot);
    void growIfFull();
    void rehash(qsizetype capacity);

    QList<Slot> m_slots;                  // capacity a power of two, at most half in use
    qsizetype m_used = 0;
    QHash<quint32, QList<int>> m_later;   // hash -> positions after its first, ascending
};
