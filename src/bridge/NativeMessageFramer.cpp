/*
 * Cuts a byte stream into messages, wherever its chunks are split, and builds frames for sending.
 * In feed(), m_remaining tells two states apart: at zero the header is being gathered, otherwise
 * it is the number of body bytes still due. Partial data stays in the members between calls, so
 * one object must get one stream, in order.
 */
#include "bridge/NativeMessageFramer.h"

#include <algorithm>
#include <cstring>
#include <utility>

QList<QByteArray> NativeMessageFramer::feed(const QByteArray &chunk)
{
    QList<QByteArray> messages;
    qsizetype pos = 0;
    while (pos < chunk.size()) {
        if (m_remaining == 0) {
            // Between messages: the length comes first, possibly split across chunks.
            const qsizetype take = std::min<qsizetype>(HeaderBytes - m_header.size(), chunk.size() - pos);
            m_header.append(chunk.constData() + pos, take);
            pos += take;
            if (m_header.size() < HeaderBytes)
                break;
            quint32 length = 0;
            std::memcpy(&length, m_header.constData(), sizeof length);
            m_header.clear();
            // No body will follow, and m_remaining at zero means "header next", so the empty
            // message is completed here.
            if (length == 0) {
                messages.append(QByteArray());
                continue;
            }
            m_remaining = length;
            m_skipping = length > MaxMessageBytes;
            if (m_skipping)
                ++m_dropped;
            else
                m_body.reserve(length);
            continue;
        }
        // With 10 bytes due and 4 in the chunk, 4 are taken and 6 stay due.
        const qsizetype take = std::min<qsizetype>(m_remaining, chunk.size() - pos);
        if (!m_skipping)
            m_body.append(chunk.constData() + pos, take);
        pos += take;
        m_remaining -= quint32(take);
        if (m_remaining == 0) {
            if (!m_skipping)
                messages.append(std::exchange(m_body, QByteArray()));
            m_skipping = false;
        }
    }
    return messages;
}

QByteArray NativeMessageFramer::encode(const QByteArray &message)
{
    const quint32 length = quint32(message.size());
    QByteArray frame(HeaderBytes, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame.append(message);
    return frame;
}
