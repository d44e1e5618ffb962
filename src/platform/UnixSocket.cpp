/*
 * Connects, listens, sends and reads on non-blocking Unix stream sockets. Since no call blocks in
 * the kernel, waiting is done apart: connectTo() sleeps between tries, and sendAll() goes through
 * waitFor() when the socket is full. Results come back as enums or optionals, and a caller's
 * buffer carries unsent or received bytes from one call to the next.
 */
#include "platform/UnixSocket.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <poll.h>
#include <sys/socket.h>

namespace UnixSocket {

namespace {

// A server whose listen backlog is full is tried again after this pause.
constexpr int BacklogRetryMs = 10;

} // namespace

std::optional<sockaddr_un> address(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un result {};
    result.sun_family = AF_UNIX;
    // One byte is left for the terminating zero: where sun_path holds 108 bytes, a name of 107
    // fits and one of 108 does not.
    if (native.size() >= qsizetype(sizeof result.sun_path))
        return std::nullopt;
    std::copy(native.cbegin(), native.cend(), result.sun_path);
    return result;
}

SocketFd create()
{
    return SocketFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
}

bool listenAt(int fd, const sockaddr_un &address)
{
    return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::listen(fd, SOMAXCONN) == 0;
}

Connection connectTo(const QString &path, const QDeadlineTimer &deadline)
{
    Connection result;
    const std::optional<sockaddr_un> to = address(path);
    if (!to) {
        result.outcome = Connect::Absent; // no socket can be there
        return result;
    }
    SocketFd socket = create();
    if (!socket.isValid())
        return result;
    while (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&*to), sizeof *to) != 0) {
        const int error = errno;
        // A Unix socket reports a full backlog as EAGAIN and has no connection under way to poll
        // for, so the connect itself is repeated.
        if (error == EAGAIN && !deadline.hasExpired()) {
            QThread::msleep(BacklogRetryMs);
            continue;
        }
        const bool absent = error == ENOENT || error == ECONNREFUSED || error == EINVAL;
        result.outcome = absent ? Connect::Absent : Connect::Refused;
        return result;
    }
    result.outcome = Connect::Connected;
    result.socket = std::move(socket);
    return result;
}

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        // Taken anew on each round, so interruptions do not lengthen the wait. It is negative for
        // a deadline that never expires, which becomes ppoll's null timeout; 1500000000 ns becomes
        // 1 s and 500000000 ns.
        const qint64 left = deadline.remainingTimeNSecs();
        if (left == 0)
            return false;
        pollfd entry { fd, events, 0 };
        timespec timeout { time_t(left / 1000000000), long(left % 1000000000) };
        const int ready = ::ppoll(&entry, 1, left < 0 ? nullptr : &timeout, nullptr);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // the read or write that follows meets the error
    }
}

Sent sendAll(int fd, QByteArray &pending, const QDeadlineTimer &deadline)
{
    qsizetype done = 0;
    Sent outcome = Sent::All;
    while (done < pending.size()) {
        const ssize_t n = ::send(fd, pending.constData() + done, size_t(pending.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        const int error = n < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            outcome = Sent::Failed;
            break;
        }
        // The default deadline has already expired, so waitFor() returns false at once and a full
        // socket ends the call as Partly.
        if (!waitFor(fd, POLLOUT, deadline)) {
            outcome = Sent::Partly;
            break;
        }
    }
    // Emptied by resize, which keeps the buffer's room for the next line.
    if (done == pending.size())
        pending.resize(0);
    else
        pending.remove(0, done);
    return outcome;
}

Read readSome(int fd, QByteArray &into, qsizetype chunk)
{
    // Straight into the buffer's spare room, which stays allocated from one read to the next.
    const qsizetype kept = into.size();
    into.resize(kept + chunk);
    ssize_t n = 0;
    do {
        n = ::recv(fd, into.data() + kept, size_t(chunk), 0);
    } while (n < 0 && errno == EINTR);
    // Saved before resize(), which may change errno.
    const int error = errno;
    // Cuts off the room that was not filled: with 100 bytes kept, a chunk of 4096 and 20 received,
    // the size goes to 4196 and back to 120. An error leaves the 100.
    into.resize(kept + std::max<ssize_t>(n, 0));
    if (n > 0)
        return Read::Bytes;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return Read::Nothing;
    return Read::Closed;
}

} // namespace UnixSocket
