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

#include <exception>

namespace {

constexpr char DirVariable[] = "PURLNOTE_DDE_DIR";
constexpr char AppFolder[] = "/purlnote";
constexpr char ConversationFolder[] = "/dde";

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
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &DdeServer::acceptPending);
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
    const auto peers = m_peers.keys();
    for (QLocalSocket *socket : peers) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        if (m_peers.value(socket).open) {
            --m_openCount;
            emit conversationClosed();
        }
    }
    m_peers.clear();
    // QLocalServer removes its socket file when it stops listening.
    if (m_server->isListening())
        m_server->close();
}

int DdeServer::conversationCount() const
{
    return m_openCount;
}

void DdeServer::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_peers.insert(socket, Peer {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { forget(socket); });
        // Bytes may have come with the connection itself.
        readFrom(socket);
    }
}

void DdeServer::readFrom(QLocalSocket *socket)
{
    const auto found = m_peers.find(socket);
    if (found == m_peers.end() || found->closing) {
        socket->readAll();
        return;
    }
    found->pending += socket->readAll();
    for (;;) {
        // Looked up again each time: a slot of conversationOpened() may have closed us.
        const auto it = m_peers.find(socket);
        if (it == m_peers.end())
            return;
        Peer &peer = *it;
        const qsizetype end = peer.pending.indexOf('\n');
        if (end < 0 && peer.pending.size() <= ConversationProtocol::MaxRequestLineBytes)
            return;
        Step step = Step::Close;
        if (end >= 0 && end <= ConversationProtocol::MaxRequestLineBytes) {
            const QByteArray line = peer.pending.left(end);
            peer.pending.remove(0, end + 1);
            step = handleLine(socket, peer, line);
        }
        if (step == Step::Opened) {
            emit conversationOpened();
        } else if (step == Step::Close) {
            peer.closing = true;
            peer.pending.clear();
            // Lets the answers already written out before the socket closes.
            socket->disconnectFromServer();
            return;
        }
    }
}

DdeServer::Step DdeServer::handleLine(QLocalSocket *socket, Peer &peer, const QByteArray &line)
{
    static const QByteArray connectWord = QByteArrayLiteral("CONNECT ");
    static const QByteArray requestWord = QByteArrayLiteral("REQUEST ");
    if (!peer.open) {
        if (!line.startsWith(connectWord))
            return Step::Close;
        const auto topic = servedTopic(QString::fromUtf8(line.mid(connectWord.size())));
        if (!topic) {
            socket->write("NO\n");
            return Step::Close;
        }
        peer.topic = *topic;
        peer.open = true;
        ++m_openCount;
        socket->write("OK\n");
        return Step::Opened;
    }
    if (!line.startsWith(requestWord))
        return Step::Close;
    return answerRequest(socket, peer.topic, line.mid(requestWord.size())) ? Step::Next : Step::Close;
}

// `rest` is "<id> <item> <format>"; the item may hold blanks, the format is the last word.
bool DdeServer::answerRequest(QLocalSocket *socket, const QString &topic, const QByteArray &rest)
{
    const qsizetype idEnd = rest.indexOf(' ');
    const qsizetype formatStart = rest.lastIndexOf(' ');
    const auto id = ConversationProtocol::parseNumber(rest.left(qMax<qsizetype>(idEnd, 0)));
    if (!id || formatStart <= idEnd + 1)
        return false;
    const QByteArray idText = QByteArray::number(*id);
    const QString item = QString::fromUtf8(rest.mid(idEnd + 1, formatStart - idEnd - 1));
    std::optional<QByteArray> reply;
    if (rest.mid(formatStart + 1) == ConversationProtocol::TextFormat && m_handler) {
        try {
            reply = m_handler(topic, item);
        } catch (const std::exception &) {
            // A failing handler costs this one answer, not the server.
            reply.reset();
        }
    }
    if (!reply) {
        socket->write("NO " + idText + '\n');
        return true;
    }
    socket->write("DATA " + idText + ' ' + QByteArray::number(reply->size()) + '\n');
    socket->write(*reply);
    return true;
}

void DdeServer::forget(QLocalSocket *socket)
{
    const auto it = m_peers.find(socket);
    if (it == m_peers.end())
        return;
    const bool wasOpen = it->open;
    m_peers.erase(it);
    socket->deleteLater();
    if (wasOpen) {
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
