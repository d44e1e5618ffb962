#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// Native-messaging framing: a 32-bit length in native byte order, then that many bytes of
// UTF-8 JSON. Splits a byte stream into messages; a message longer than MaxMessageBytes is
// read past and dropped so the stream stays in step.
class NativeMessageFramer
{
public:
    static constexpr quint32 MaxMessageBytes = 64 * 1024;
    static constexpr int HeaderBytes = sizeof(quint32);

    // Appends a chunk of the stream; gives the messages it completed, in order.
    QList<QByteArray> feed(const QByteArray &chunk);

    // Messages dropped for their size so far.
    int droppedCount() const { return m_dropped; }

    // True while no message is partly read.
    bool isIdle() const { return m_header.isEmpty() && m_remaining == 0; }

    // One frame for the other direction.
    static QByteArray encode(const QByteArray &message);

private:
    QByteArray m_header;
    QByteArray m_body;
    quint32 m_remaining = 0;
    bool m_skipping = false;
    int m_dropped = 0;
};
