#include "platform/DdeServer.h"

#include "platform/AppError.h"
#include "platform/ConversationProtocol.h"
#include "platform/LockFile.h"
#include "platform/PeerCredentials.h"
#include "platform/RuntimeDir.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <charconv>
#include <exception>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr char DirVariable[] = "PURLNOTE_DDE_DIR";
constexpr char AppFolder[] = "/purlnote";
constexpr char ConversationFolder[] = "/dde";

constexpr qsizetype ReadChunkBytes = 64 * 1024;

// Hands each accepted descriptor over as it stands, with no QLocalSocket around it.
class AdoptingServer : public QLocalServer
{
public:
    AdoptingServer(std::function<void(qintptr)> adopt, QObject *parent)
        : QLocalServer(parent)
        , m_adopt(std::move(adopt))
    {
    }

protected:
    void incomingConnection(quintptr socketDescriptor) override { m_adopt(qintptr(socketDescriptor)); }

private:
    std::function<void(qintptr)> m_adopt;
};

bool isLiveServer(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool live = probe.waitForConnected(ConversationProtocol::ConnectWaitMs);
    probe.abort();
    return live;
}

} // namespace

DdeServer::DdeServer(const QString &service, const QStringList &topics, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_topics(topics)
    , m_server(new AdoptingServer([this](qintptr fd) { adopt(fd); }, this))
{
}

DdeServer::~DdeServer()
{
    close();
}

QString DdeServer::conversationDir()
{
    const QString own = qEnvironmentVariable(DirVariable);
    if (!own.isEmpty())
        return RuntimeDir::ensurePrivate(own);
    // userRuntimeDir() gives $XDG_RUNTIME_DIR only when that is private; otherwise a folder
    // that is ours alone already, which needs no "purlnote" level of its own.
    const QString base = RuntimeDir::userRuntimeDir();
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && base == QDir::cleanPath(QDir(xdg).absolutePath()))
        return RuntimeDir::ensurePrivate(RuntimeDir::ensurePrivate(base + QLatin1String(AppFolder)) + QLatin1String(ConversationFolder));
    return RuntimeDir::ensurePrivate(base + QLatin1String(ConversationFolder));
}

QString DdeServer::socketPath(const QString &service)
{
    // The name becomes one file name in the folder, never a path of its own.
    if (!ConversationProtocol::isSendableName(service) || service.contains(QLatin1Char('/'))
        || service == QLatin1String(".") || service == QLatin1String(".."))
        throw AppError(QStringLiteral("Invalid service name \"%1\"").arg(service));
    return conversationDir() + QLatin1Char('/') + service.toLower();
}

bool DdeServer::listen()
{
    if (m_server->isListening())
        return true;
    m_error.clear();
    QString path;
    try {
        path = socketPath(m_service);
    } catch (const AppError &error) {
        m_error = error.message();
        return false;
    }
    // Held while the path is checked, replaced and taken, so two servers starting at once
    // cannot remove each other's fresh socket.
    LockFile lock;
    if (!lock.lock(path + QStringLiteral(".lock"), LockFile::Wait::Yes)) {
        m_error = QStringLiteral("Cannot lock %1.lock").arg(path);
        return false;
    }
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (isLiveServer(path)) {
            m_error = QStringLiteral("Service %1 is already served").arg(m_service);
            return false;
        }
        // Left behind by a server that died without closing.
        QLocalServer::removeServer(path);
    }
    if (!m_server->listen(path)) {
        m_error = m_server->errorString();
        return false;
    }
    return true;
}

bool DdeServer::isListening() const
{
    return m_server->isListening();
}

QString DdeServer::errorString() const
{
    return m_error;
}

void DdeServer::setRequestHandler(RequestHandler handler)
{
    m_handler = std::move(handler);
}

void DdeServer::close()
{
    while (!m_peers.empty())
        drop(m_peers.begin()->first);
    // QLocalServer removes its socket file when it stops listening.
    if (m_server->isListening())
        m_server->close();
}

int DdeServer::conversationCount() const
{
    return m_openCount;
}

void DdeServer::adopt(qintptr fd)
{
    if (!peerIsThisUser(fd) || ::fcntl(int(fd), F_SETFL, ::fcntl(int(fd), F_GETFL) | O_NONBLOCK) != 0) {
        ::close(int(fd));
        return;
    }
    const quint64 key = m_nextKey++;
    auto peer = std::make_unique<Peer>();
    peer->fd = int(fd);
    peer->reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(peer->reader, &QSocketNotifier::activated, this, [this, key] { readFrom(key); });
    m_peers.emplace(key, std::move(peer));
    // Bytes may have come with the connection itself.
    readFrom(key);
}

void DdeServer::readFrom(quint64 key)
{
    auto found = m_peers.find(key);
    if (found == m_peers.end() || found->second->closing)
        return;
    // One read a wake-up: when more is waiting the notifier fires again at once.
    char chunk[ReadChunkBytes];
    const ssize_t got = ::read(found->second->fd, chunk, sizeof chunk);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        drop(key);
        return;
    }
    found->second->pending.append(chunk, got);

    qsizetype start = 0;
    for (;;) {
        Peer &peer = *found->second;
        const qsizetype end = peer.pending.indexOf('\n', start);
        if (end < 0 && peer.pending.size() - start <= ConversationProtocol::MaxRequestLineBytes)
            break;
        Step step = Step::Close;
        if (end >= 0 && end - start <= ConversationProtocol::MaxRequestLineBytes) {
            const QByteArrayView line(peer.pending.constData() + start, end - start);
            start = end + 1;
            step = handleLine(peer, line);
        }
        if (step == Step::Close) {
            peer.closing = true;
            peer.pending.clear();
            peer.reader->setEnabled(false);
            // The answers already given go out first; flush() ends the conversation after them.
            flush(key);
            return;
        }
        if (step == Step::Opened) {
            emit conversationOpened();
            // A slot may have closed us.
            found = m_peers.find(key);
            if (found == m_peers.end())
                return;
        }
        // A client that asks and never reads must not make us hold its answers without end.
        if (found->second->unsent.size() > MaxUnsentBytes && !flush(key))
            return;
    }
    found->second->pending.remove(0, start);
    flush(key);
}

DdeServer::Step DdeServer::handleLine(Peer &peer, QByteArrayView line)
{
    static constexpr QByteArrayView connectWord("CONNECT ");
    static constexpr QByteArrayView requestWord("REQUEST ");
    if (!peer.open) {
        if (!line.startsWith(connectWord))
            return Step::Close;
        const auto topic = servedTopic(QString::fromUtf8(line.sliced(connectWord.size())));
        if (!topic) {
            peer.unsent.append("NO\n");
            return Step::Close;
        }
        peer.topic = *topic;
        peer.open = true;
        ++m_openCount;
        peer.unsent.append("OK\n");
        return Step::Opened;
    }
    if (!line.startsWith(requestWord))
        return Step::Close;
    return answerRequest(peer, line.sliced(requestWord.size())) ? Step::Next : Step::Close;
}

// `rest` is "<id> <item> <format>"; the item may hold blanks, the format is the last word.
bool DdeServer::answerRequest(Peer &peer, QByteArrayView rest)
{
    const qsizetype idEnd = rest.indexOf(' ');
    const qsizetype formatStart = rest.lastIndexOf(' ');
    if (idEnd <= 0 || formatStart <= idEnd + 1)
        return false;
    // A well-formed id is echoed as it came: it has no sign or leading zeros to drop.
    const QByteArrayView id = rest.first(idEnd);
    if (!ConversationProtocol::parseNumber(id))
        return false;
    std::optional<QByteArray> reply;
    if (rest.sliced(formatStart + 1) == QByteArrayView(ConversationProtocol::TextFormat) && m_handler) {
        try {
            // A watcher asks for the same item again and again: its text is made once.
            const QByteArrayView item = rest.sliced(idEnd + 1, formatStart - idEnd - 1);
            if (item != QByteArrayView(peer.lastItemBytes)) {
                peer.lastItemBytes = item.toByteArray();
                peer.lastItem = QString::fromUtf8(item);
            }
            reply = m_handler(peer.topic, peer.lastItem);
        } catch (const std::exception &) {
            // A failing handler costs this one answer, not the server.
            reply.reset();
        }
    }
    if (!reply) {
        peer.unsent.append("NO ").append(id).append('\n');
        return true;
    }
    char size[24];
    const auto sizeEnd = std::to_chars(size, size + sizeof size, reply->size()).ptr;
    peer.unsent.append("DATA ").append(id).append(' ').append(size, sizeEnd - size).append('\n');
    peer.unsent.append(*reply);
    return true;
}

bool DdeServer::flush(quint64 key)
{
    const auto found = m_peers.find(key);
    if (found == m_peers.end())
        return false;
    Peer &peer = *found->second;
    qsizetype sent = 0;
    while (sent < peer.unsent.size()) {
        const ssize_t n = ::send(peer.fd, peer.unsent.constData() + sent, size_t(peer.unsent.size() - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            drop(key);
            return false;
        }
    }
    // Keeps the buffer's room for the next answer.
    if (sent == peer.unsent.size())
        peer.unsent.resize(0);
    else
        peer.unsent.remove(0, sent);
    if (peer.unsent.isEmpty()) {
        if (peer.writer)
            peer.writer->setEnabled(false);
        if (peer.closing) {
            drop(key);
            return false;
        }
        return true;
    }
    if (peer.unsent.size() > MaxUnsentBytes) {
        drop(key);
        return false;
    }
    if (!peer.writer) {
        peer.writer = new QSocketNotifier(peer.fd, QSocketNotifier::Write, this);
        connect(peer.writer, &QSocketNotifier::activated, this, [this, key] { flush(key); });
    }
    peer.writer->setEnabled(true);
    return true;
}

void DdeServer::drop(quint64 key)
{
    const auto found = m_peers.find(key);
    if (found == m_peers.end())
        return;
    const std::unique_ptr<Peer> peer = std::move(found->second);
    m_peers.erase(found);
    // The notifiers may be the ones calling us: they go once the event loop is back.
    for (QSocketNotifier *notifier : {peer->reader, peer->writer}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    ::close(peer->fd);
    if (peer->open) {
        --m_openCount;
        emit conversationClosed();
    }
}

std::optional<QString> DdeServer::servedTopic(const QString &topic) const
{
    for (const QString &served : m_topics) {
        if (served.compare(topic, Qt::CaseInsensitive) == 0)
            return served;
    }
    return std::nullopt;
}
