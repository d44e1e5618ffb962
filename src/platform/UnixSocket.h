#pragma once

#include "platform/SocketFd.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

#include <sys/un.h>

// The plain non-blocking Unix stream sockets both ends of a conversation work on, without a
// buffering layer between: set-up, a send that writes what it can, a read into a buffer.
namespace UnixSocket {

// The address of a socket file; nothing when the path does not fit in one.
std::optional<sockaddr_un> address(const QString &path);

// A new non-blocking, close-on-exec stream socket; not valid when the system has none to give.
SocketFd create();

// Binds a socket made by create() to `address` and listens on it; false with errno set.
bool listenAt(int fd, const sockaddr_un &address);

enum class Connect { Connected, Absent, Refused };
struct Connection
{
    Connect outcome = Connect::Refused;
    SocketFd socket; // valid when connected
};
// Connects to the socket file at `path`. Absent when nobody listens there (no file, a stale
// one, a path too long to be one); a full backlog is tried again until `deadline`.
Connection connectTo(const QString &path, const QDeadlineTimer &deadline);

// Waits until `fd` is ready for `events` (or has hung up); false when the deadline passed first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline);

enum class Sent { All, Partly, Failed };
// Writes from the front of `pending` until it is empty, the socket is gone (Failed), or it
// stays full until `deadline` (Partly; with none, as soon as it is full). What went out is
// removed from `pending`, which keeps its room. Never raises SIGPIPE.
Sent sendAll(int fd, QByteArray &pending, const QDeadlineTimer &deadline = QDeadlineTimer());

enum class Read { Bytes, Nothing, Closed };
// One read of at most `chunk` bytes, straight onto the end of `into`. Nothing when no bytes
// are waiting; Closed at the end of the stream or on a reset.
Read readSome(int fd, QByteArray &into, qsizetype chunk);

} // namespace UnixSocket
