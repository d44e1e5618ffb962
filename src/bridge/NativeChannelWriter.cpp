/*
 * Sends framed messages over a descriptor that the writer owns and closes, and can set such a
 * descriptor apart from ordinary output.
 */
#include "bridge/NativeChannelWriter.h"

#include "bridge/NativeMessageFramer.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

NativeChannelWriter::NativeChannelWriter(int fd)
    : m_fd(fd)
{
}

NativeChannelWriter::~NativeChannelWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int NativeChannelWriter::takeStdout()
{
    // The 3 keeps the copy clear of the standard descriptors, and close-on-exec keeps it from
    // programs started later.
    const int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (channel < 0)
        return -1;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(channel);
        return -1;
    }
    return channel;
}

bool NativeChannelWriter::send(const QByteArray &message)
{
    if (m_fd < 0 || message.size() > qsizetype(NativeMessageFramer::MaxMessageBytes))
        return false;
    const QByteArray frame = NativeMessageFramer::encode(message);
    qsizetype written = 0;
    while (written < frame.size()) {
        // A pipe may take only part of a frame, so the loop continues from `written`.
        const ssize_t n = ::write(m_fd, frame.constData() + written, size_t(frame.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}
