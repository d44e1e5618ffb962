/*
 * Reads the descriptor whenever the event loop finds it readable, and turns what the framer makes
 * of the bytes into signals.
 */
#include "bridge/NativeMessageReader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace {
constexpr qsizetype ReadChunkBytes = 64 * 1024;
} // namespace

NativeMessageReader::NativeMessageReader(int fd, QObject *parent)
    : QObject(parent)
    , m_fd(fd)
    , m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &NativeMessageReader::readAvailable);
}

NativeMessageReader::~NativeMessageReader() = default;

void NativeMessageReader::readAvailable()
{
    QByteArray chunk(ReadChunkBytes, Qt::Uninitialized);
    const ssize_t n = ::read(m_fd, chunk.data(), size_t(chunk.size()));
    // Neither case is the end of input; the notifier fires again when there is data.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // A descriptor at its end stays readable, so an enabled notifier would keep firing.
        m_notifier->setEnabled(false);
        emit finished();
        return;
    }
    chunk.truncate(n);
    const int droppedBefore = m_framer.droppedCount();
    const QList<QByteArray> messages = m_framer.feed(chunk);
    // Drops are announced before the chunk's whole messages, whatever their order in the stream.
    for (int i = droppedBefore; i < m_framer.droppedCount(); ++i)
        emit messageDropped();
    for (const QByteArray &message : messages)
        emit messageReceived(message);
}
