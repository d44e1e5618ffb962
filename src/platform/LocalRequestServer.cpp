/*
 * Serves each client from the event loop: acceptClients puts it into m_clients under its
 * descriptor, readFrom collects its bytes until a line end, calls the handler and sends the
 * answer, and drop removes it. A client that closes early, sends too much or runs out of time ends
 * in drop as well. The handler runs inside readFrom, so a slow one holds up the other clients and
 * the owner's thread.
 */
#include "platform/LocalRequestServer.h"

#include "platform/ConversationServer.h"
#include "platform/PeerCredentials.h"
#include "platform/UnixSocket.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>

namespace {

constexpr qsizetype ReadChunkBytes = 4096;

} // namespace

// Its notifier and timer are the server's children, freed later: a client is dropped from
// their own signals.
struct LocalRequestServer::Client
{
    SocketFd fd;
    QByteArray pending;  // received, not yet a whole line
    QSocketNotifier *readable = nullptr;
    // Started once on accepting and not restarted by arriving bytes, so it limits the whole line
    // and not the gaps within it.
    QTimer *lineDue = nullptr;
};

LocalRequestServer::LocalRequestServer(qsizetype maxLineBytes, Handler handler, QObject *parent)
    : QObject(parent)
    , m_maxLineBytes(maxLineBytes)
    , m_handler(std::move(handler))
    , m_acceptPause(new QTimer(this))
{
    m_acceptPause->setSingleShot(true);
    m_acceptPause->setInterval(ConversationServer::AcceptPauseMs);
    // Calls acceptClients directly to take the clients that queued up during the pause.
    connect(m_acceptPause, &QTimer::timeout, this, [this] {
        m_accepting->setEnabled(true);
        acceptClients();
    });
}

LocalRequestServer::~LocalRequestServer()
{
    // Notifiers let go of their descriptors before these are closed.
    for (const auto &[fd, client] : m_clients)
        client->readable->setEnabled(false);
    m_clients.clear();
    delete m_accepting;
    // The file is removed only if this server was listening on it; after a failed listen() the
    // path is not ours to delete.
    if (m_listener.isValid()) {
        m_listener.reset();
        QFile::remove(m_path);
    }
}

bool LocalRequestServer::listen(const QString &path)
{
    const std::optional<sockaddr_un> address = UnixSocket::address(path);
    if (!address || m_listener.isValid())
        return false;
    SocketFd socket = UnixSocket::create();
    if (!socket.isValid())
        return false;
    // A Unix socket cannot be bound to a path that already exists, so a leftover file has to go
    // first.
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    if (!UnixSocket::listenAt(socket.get(), *address) || ::chmod(native.constData(), S_IRWXU) != 0) {
        ::unlink(native.constData());
        return false;
    }
    // Members are set only after every step has succeeded, so a failed call leaves the server not
    // listening and can be repeated.
    m_path = path;
    m_listener = std::move(socket);
    m_accepting = new QSocketNotifier(m_listener.get(), QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &LocalRequestServer::acceptClients);
    return true;
}

void LocalRequestServer::acceptClients()
{
    for (;;) {
        const int fd = ::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern a single attempt or a single client, so the next one is tried
            // at once.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // No descriptor left, say: the listener stays readable, so it rests a moment.
                m_accepting->setEnabled(false);
                m_acceptPause->start();
            }
            return;
        }
        // Refused clients are taken and closed at once: left queued they would keep the listener readable.
        if (!peerIsThisUser(fd) || m_clients.size() >= ConversationServer::MaxPeers) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd.reset(fd);
        client->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The lambdas keep the descriptor instead of the Client, which may be gone by then;
        // readFrom and drop look it up and do nothing if it is missing.
        connect(client->readable, &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        client->lineDue = new QTimer(this);
        client->lineDue->setSingleShot(true);
        connect(client->lineDue, &QTimer::timeout, this, [this, fd] { drop(fd); });
        client->lineDue->start(ConversationServer::OpeningWaitMs);
        m_clients.emplace(fd, std::move(client));
    }
}

void LocalRequestServer::readFrom(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    Client &client = *found->second;
    if (UnixSocket::readSome(fd, client.pending, ReadChunkBytes) == UnixSocket::Read::Closed) {
        drop(fd);
        return;
    }
    const qsizetype end = client.pending.indexOf('\n');
    if (end < 0) {
        // No room is left for the line end: with a limit of 4096, 4095 bytes may still become a
        // line, 4096 may not.
        if (client.pending.size() >= m_maxLineBytes)
            drop(fd);
        return;
    }
    QByteArray answer;
    // The same limit for a line whose end came with the last chunk; the handler never sees one
    // that is too long. Bytes after the first line end are ignored.
    if (end < m_maxLineBytes)
        answer = m_handler(client.pending.left(end));
    // A few bytes into a fresh socket's buffer: the send does not wait.
    if (!answer.isEmpty())
        UnixSocket::sendAll(fd, answer);
    drop(fd);
}

void LocalRequestServer::drop(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    Client &client = *found->second;
    client.readable->setEnabled(false);
    client.readable->deleteLater();
    client.lineDue->stop();
    client.lineDue->deleteLater();
    // Comes last: it destroys the Client and its descriptor, which the notifier must no longer be
    // watching.
    m_clients.erase(found);
}
