/*
 * Serves one service on a Unix socket, with one I/O thread that polls the listener and its peers.
 * listen() claims the path and starts serve(); bytes then go from readFrom() through handleLine()
 * and answerRequest() into a peer's unsent buffer, which flush() writes out. While the thread
 * runs, the peer list belongs to it alone, and close() touches that list only after joining.
 * Signals raised on the thread are queued to the object's own thread, but the request handler runs
 * on the I/O thread itself. A false from readFrom() or flush() means the peer has to be removed.
 */
#include "platform/ConversationServer.h"

#include "platform/AppError.h"
#include "platform/ConversationFolder.h"
#include "platform/ConversationProtocol.h"
#include "platform/ConversationWire.h"
#include "platform/LockFile.h"
#include "platform/PeerCredentials.h"
#include "platform/UnixSocket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qsizetype ReadChunkBytes = 64 * 1024;

// Reads errno, so it has to come before any call that may overwrite it.
QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

bool isLiveServer(const QString &path)
{
    return UnixSocket::connectTo(path, QDeadlineTimer(ConversationProtocol::ConnectWaitMs)).outcome
        == UnixSocket::Connect::Connected;
}

} // namespace

ConversationServer::ConversationServer(const QString &service, const QStringList &topics, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_topics(topics)
{
}

ConversationServer::~ConversationServer()
{
    // A std::thread destroyed while still joinable ends the process, so the thread is joined here
    // at the latest.
    close();
}

// Claims the socket path and starts the thread; true at once when already listening. On failure
// the reason is in m_error, and the descriptors stay in locals until nothing more can fail, so
// close() finds nothing half set up.
bool ConversationServer::listen()
{
    if (isListening())
        return true;
    m_error.clear();
    QString path;
    try {
        path = ConversationFolder::socketPath(m_service);
    } catch (const AppError &error) {
        m_error = error.message();
        return false;
    }
    // A socket address holds only a short path, so a deep folder fails here, before a lock file is
    // made for it.
    const std::optional<sockaddr_un> address = UnixSocket::address(path);
    if (!address) {
        m_error = QStringLiteral("The socket path %1 is too long").arg(path);
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // Held while the path is checked, replaced and taken, so two servers starting at once
    // cannot remove each other's fresh socket.
    LockFile lock;
    if (!lock.lock(path + QStringLiteral(".lock"), LockFile::Wait::Yes)) {
        m_error = QStringLiteral("Cannot lock %1.lock").arg(path);
        return false;
    }
    // exists() follows links and is false for a dangling one, which would still make the bind
    // fail; isSymLink() catches that case.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (isLiveServer(path)) {
            m_error = QStringLiteral("Service %1 is already served").arg(m_service);
            return false;
        }
        // Left behind by a server that died without closing.
        ::unlink(native.constData());
    }
    SocketFd socket = UnixSocket::create();
    if (!socket.isValid()) {
        m_error = systemError(QStringLiteral("Cannot make a socket"));
        return false;
    }
    if (!UnixSocket::listenAt(socket.get(), *address)) {
        m_error = systemError(QStringLiteral("Cannot listen on %1").arg(path));
        return false;
    }
    // close() writes to this descriptor to wake the thread out of poll(), which may otherwise wait
    // without limit.
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        // The message is made before the clean-up, which may change errno.
        m_error = systemError(QStringLiteral("Cannot listen on %1").arg(path));
        socket.reset();
        ::unlink(native.constData());
        return false;
    }
    m_listenFd = socket.release();
    m_wakeFd = wake;
    m_path = path;
    // Makes the first round of serve() build its poll list. Everything the thread reads is set
    // before it starts.
    m_watchChanged = true;
    // The thread gets its own copy of the handler, so setRequestHandler() on a running server
    // cannot race with it and takes effect at the next listen().
    m_io = std::thread([this, handler = m_handler] { serve(handler); });
    return true;
}

bool ConversationServer::isListening() const
{
    return m_listenFd >= 0;
}

QString ConversationServer::errorString() const
{
    return m_error;
}

void ConversationServer::setRequestHandler(RequestHandler handler)
{
    m_handler = std::move(handler);
}

// Stops the thread, then ends the remaining peers. Call it on the thread the object lives in, as
// sendPostedEvents() requires, and not from the request handler, since a thread cannot join
// itself. A second call finds nothing left to do.
void ConversationServer::close()
{
    if (m_io.joinable()) {
        const quint64 one = 1;
        while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
        // The descriptors are closed only after this, as the thread may still be polling them.
        m_io.join();
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(QFile::encodeName(m_path).constData());
    }
    // What the I/O thread queued comes first, so no "opened" follows its own "closed".
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Taken out first: a slot of conversationClosed may call close() again.
    const std::vector<std::unique_ptr<Peer>> peers = std::move(m_peers);
    m_peers.clear();
    for (const std::unique_ptr<Peer> &peer : peers)
        end(*peer, true);
}

int ConversationServer::conversationCount() const
{
    // Counts opened conversations, not peers whose opening is awaited. The I/O thread changes it
    // before the queued signal arrives, so a slot may see a count that is already further on.
    return m_openCount;
}

void ConversationServer::serve(RequestHandler handler)
{
    pthread_setname_np(pthread_self(), "dde-server");
    // [0] the wake-up, [1] the listening socket, then one entry per peer in m_peers' order.
    std::vector<pollfd> watched;
    QDeadlineTimer acceptResumes(QDeadlineTimer::Forever); // forever: accepting is not paused
    for (;;) {
        // Comes before the list is built, because it may remove peers and so shift their places.
        const int openingWaitMs = endLatePeers();
        if (m_watchChanged) {
            watched.resize(2 + m_peers.size());
            watched[0] = {m_wakeFd, POLLIN, 0};
            watched[1] = {m_listenFd, short(acceptResumes.isForever() ? POLLIN : 0), 0};
            for (size_t i = 0; i < m_peers.size(); ++i) {
                const Peer &peer = *m_peers[i];
                // A closing peer is no longer read, so watching its input would wake the loop for
                // nothing. poll() reports POLLHUP and POLLERR even when no events are asked for.
                watched[2 + i] = {peer.fd, short((peer.closing ? 0 : POLLIN) | (peer.watchesWrite ? POLLOUT : 0)), 0};
            }
            m_watchChanged = false;
        }
        // The wait is the shorter of the next opening deadline and the rest of an accept pause,
        // with -1 for no limit: 400 ms and 250 ms give 250, -1 and 250 also give 250.
        int waitMs = openingWaitMs;
        if (!acceptResumes.isForever()) {
            if (acceptResumes.hasExpired()) {
                acceptResumes = QDeadlineTimer(QDeadlineTimer::Forever);
                watched[1].events = POLLIN;
            } else {
                const int pauseMs = int(acceptResumes.remainingTime());
                waitMs = waitMs < 0 ? pauseMs : std::min(waitMs, pauseMs);
            }
        }
        if (::poll(watched.data(), nfds_t(watched.size()), waitMs) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents != 0)
            return;
        // From the last down: an ended peer is replaced by the last one, already seen.
        for (size_t i = watched.size() - 2; i-- > 0;) {
            const short revents = watched[2 + i].revents;
            if (revents == 0)
                continue;
            Peer &peer = *m_peers[i];
            bool keep = true;
            // A closing peer is not read, so a lost connection shows only through the failing send
            // in flush().
            if ((revents & POLLOUT) || (peer.closing && (revents & (POLLHUP | POLLERR))))
                keep = flush(peer);
            if (keep && !peer.closing && (revents & (POLLIN | POLLHUP | POLLERR)))
                keep = readFrom(peer, handler);
            if (!keep)
                remove(i);
        }
        // Accepting comes after the peers are handled: it appends to m_peers, and makeRoom() may
        // move entries, so watched[2 + i] would no longer match m_peers[i] in the loop above.
        if (watched[1].revents != 0 && !acceptPeers()) {
            // Without a free descriptor or memory the connection stays queued and the listener
            // readable, so poll() would return at once, over and over. The pause gives other peers
            // time to go.
            acceptResumes = QDeadlineTimer(AcceptPauseMs);
            watched[1].events = 0;
        }
    }
}

// Takes connections until accept4() reports an error that is not worth an immediate retry. False
// means descriptors or memory ran out and accepting should pause; an emptied queue gives true.
bool ConversationServer::acceptPeers()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
        }
        // Refused peers are taken and closed at once: left queued they would keep the listener readable.
        if (!peerIsThisUser(fd) || !makeRoom()) {
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->openBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(OpeningWaitMs);
        m_peers.push_back(std::move(peer));
        m_watchChanged = true;
    }
}

// When the list is full, gives up the unopened peer whose deadline comes first. Opened
// conversations are never pushed out: they sort after the unopened ones, so an open minimum means
// that all are open and the newcomer is turned away.
bool ConversationServer::makeRoom()
{
    if (m_peers.size() < MaxPeers)
        return true;
    const auto slowest = std::min_element(m_peers.begin(), m_peers.end(), [](const auto &a, const auto &b) {
        return !a->open && (b->open || a->openBy < b->openBy);
    });
    if ((*slowest)->open)
        return false;
    remove(size_t(slowest - m_peers.begin()));
    return true;
}

// Removes peers that have not opened in time and returns the milliseconds until the next such
// deadline, or -1 when none is awaited. A peer whose topic was refused counts as unopened too, so
// it cannot linger by leaving the refusal unread.
int ConversationServer::endLatePeers()
{
    // Nearly always every peer held has opened, and there is nothing to look at.
    if (m_peers.size() == size_t(m_openCount.load()))
        return -1;
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    // Walked from the end, since remove() fills the gap with the last peer, which has been looked
    // at by then.
    for (size_t i = m_peers.size(); i-- > 0;) {
        const Peer &peer = *m_peers[i];
        if (peer.open)
            continue;
        if (peer.openBy <= now)
            remove(i);
        else
            next = std::min(next, peer.openBy);
    }
    if (next == std::chrono::steady_clock::time_point::max())
        return -1;
    // Rounded up, so the loop does not wake a moment early and spin until the time is up.
    return int(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
}

// Ends a peer and fills its place with the last one, without shifting the rest: removing 1 from
// peers 0, 1, 2 leaves 0, 2. Callers that loop must therefore go downwards. For the last peer this
// is a self-move, which unique_ptr allows.
void ConversationServer::remove(size_t index)
{
    end(*m_peers[index], false);
    m_peers[index] = std::move(m_peers.back());
    m_peers.pop_back();
    m_watchChanged = true;
}

// Reads once and handles every whole line received so far; an unfinished line waits in pending for
// the next read. False ends the peer.
bool ConversationServer::readFrom(Peer &peer, const RequestHandler &handler)
{
    // One read a wake-up: when more is waiting poll() reports it again at once.
    char chunk[ReadChunkBytes];
    const ssize_t got = ::read(peer.fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    peer.pending.append(chunk, got);

    // Lines are only stepped over here and cut off together after the loop, as takeLine() works on
    // a view of pending. If two lines consume 20 and 30 bytes and 5 bytes follow, start ends at 50
    // and those 5 stay.
    qsizetype start = 0;
    for (;;) {
        const ConversationWire::Line line = ConversationWire::takeLine(QByteArrayView(peer.pending).sliced(start),
                                                                       ConversationProtocol::MaxRequestLineBytes);
        if (line.kind == ConversationWire::Line::Kind::Incomplete)
            break;
        // Stays Close for a line that is neither whole nor incomplete, as the stream cannot be
        // followed past it.
        Step step = Step::Close;
        if (line.kind == ConversationWire::Line::Kind::Whole) {
            start += line.consumed;
            step = handleLine(peer, line.text, handler);
        }
        if (step == Step::Close) {
            peer.closing = true;
            peer.pending.clear();
            m_watchChanged = true;
            // The answers already given go out first; flush() ends the conversation after them.
            return flush(peer);
        }
        // A client that asks and never reads must not make us hold its answers without end.
        if (peer.unsent.size() > MaxUnsentBytes && !flush(peer))
            return false;
    }
    peer.pending.remove(0, start);
    return flush(peer);
}

// The first line has to be an opening and every later one a request; a line that does not parse
// closes the conversation without an answer. A refused topic has its answer queued before Close,
// so the client still gets to read the refusal.
ConversationServer::Step ConversationServer::handleLine(Peer &peer, QByteArrayView line, const RequestHandler &handler)
{
    if (!peer.open) {
        const std::optional<QByteArrayView> asked = ConversationWire::parseOpening(line);
        if (!asked)
            return Step::Close;
        const auto topic = servedTopic(QString::fromUtf8(*asked));
        ConversationWire::appendOpeningAnswer(peer.unsent, topic.has_value());
        if (!topic)
            return Step::Close;
        // Keeps the spelling from m_topics, so the handler sees the same topic however the client
        // wrote it.
        peer.topic = *topic;
        peer.open = true;
        ++m_openCount;
        QMetaObject::invokeMethod(this, &ConversationServer::conversationOpened, Qt::QueuedConnection);
        return Step::Next;
    }
    const std::optional<ConversationWire::Request> request = ConversationWire::parseRequest(line);
    if (!request)
        return Step::Close;
    answerRequest(peer, *request, handler);
    return Step::Next;
}

// Queues one answer for each request, in the order they came. Another format, no handler, an empty
// reply optional or a std::exception all give NO. The handler runs inside the poll loop, so a slow
// one holds up every other peer.
void ConversationServer::answerRequest(Peer &peer, const ConversationWire::Request &request, const RequestHandler &handler)
{
    std::optional<QByteArray> reply;
    if (request.textFormat && handler) {
        try {
            // A watcher asks for the same item again and again: its text is made once.
            if (request.item != QByteArrayView(peer.lastItemBytes)) {
                peer.lastItemBytes = request.item.toByteArray();
                peer.lastItem = QString::fromUtf8(request.item);
            }
            reply = handler(peer.topic, peer.lastItem);
        } catch (const std::exception &) {
            // A failing handler costs this one answer, not the server.
            reply.reset();
        }
    }
    if (reply)
        ConversationWire::appendData(peer.unsent, request.id, *reply);
    else
        ConversationWire::appendNo(peer.unsent, request.id);
}

// Sends what the socket takes and tells whether to keep the peer. A failed send ends it, as does a
// closing peer with nothing left to send, or a remainder above MaxUnsentBytes.
bool ConversationServer::flush(Peer &peer)
{
    if (UnixSocket::sendAll(peer.fd, peer.unsent) == UnixSocket::Sent::Failed)
        return false;
    const bool full = !peer.unsent.isEmpty();
    // Writability is watched only while bytes are left over; an idle socket is nearly always
    // writable and would keep poll() from waiting.
    if (peer.watchesWrite != full) {
        peer.watchesWrite = full;
        m_watchChanged = true;
    }
    if (!full)
        return !peer.closing;
    return peer.unsent.size() <= MaxUnsentBytes;
}

// Closes the socket and reports the end of a conversation that had opened; one that never opened
// ends silently, so each closed signal has its opened one. close() emits directly because a queued
// call would be discarded if the object is being destroyed.
void ConversationServer::end(Peer &peer, bool emitNow)
{
    ::close(peer.fd);
    peer.fd = -1;
    if (!peer.open)
        return;
    peer.open = false;
    --m_openCount;
    if (emitNow)
        emit conversationClosed();
    else
        QMetaObject::invokeMethod(this, &ConversationServer::conversationClosed, Qt::QueuedConnection);
}

// Matches without regard to case and returns the server's own spelling: where WWW_GetWindowInfo is
// served, www_getwindowinfo finds it.
std::optional<QString> ConversationServer::servedTopic(const QString &topic) const
{
    for (const QString &served : m_topics) {
        if (served.compare(topic, Qt::CaseInsensitive) == 0)
            return served;
    }
    return std::nullopt;
}
