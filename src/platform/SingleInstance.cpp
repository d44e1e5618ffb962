#include "platform/SingleInstance.h"

#include "platform/AppError.h"
#include "platform/PeerCredentials.h"
#include "platform/RuntimeDir.h"

#include "platform/LocalRequestServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>

#include <sys/un.h>

namespace {

const QString NamePrefix = QStringLiteral("PREVINST:");
const QString LockSuffix = QStringLiteral(".lock");
const QString SocketSuffix = QStringLiteral(".socket");
// Marks a hashed name; the encoding below never lets a title produce it.
const QString HashMark = QStringLiteral("~");
const QByteArray ActivateRequest = "ACTIVATE\n";
const QByteArray TakenReply = "OK\n";
// Room for a link request with its address and title at their column widths, each character
// at worst four UTF-8 bytes, each percent-encoded, with the verb, two blanks and the line end.
constexpr int MaxRequestLength = 4096;
static_assert(MaxRequestLength >= 6 + (LinkRequest::AddressWidth + LinkRequest::TitleWidth) * 4 * 3);
constexpr int MaxReplyLength = 64;
constexpr int NotifyTimeoutMs = 5000;
constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Every byte but letters, digits, "-" and "_" is percent-encoded, so "/" cannot leave the
// folder, "." cannot form a suffix of another title, and distinct titles stay distinct.
QString encodedTitle(const QString &title)
{
    return QString::fromLatin1(title.toUtf8().toPercentEncoding(QByteArray(), ".~"));
}

// The file name stem for a title in a folder: the readable form when its socket path fits
// the system's limit, else a hash of the title.
QString stemFor(const QString &folder, const QString &title)
{
    const QString readable = NamePrefix + encodedTitle(title);
    const auto fits = [&](const QString &stem) {
        return QFile::encodeName(folder + QLatin1Char('/') + stem + SocketSuffix).size() <= MaxSocketPath;
    };
    if (fits(readable))
        return readable;
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex();
    return NamePrefix + HashMark + QString::fromLatin1(hash);
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath(const QString &folder, const QString &title)
{
    return folder + QLatin1Char('/') + stemFor(folder, title) + LockSuffix;
}

QString SingleInstance::socketPath(const QString &folder, const QString &title)
{
    return folder + QLatin1Char('/') + stemFor(folder, title) + SocketSuffix;
}

bool SingleInstance::tryBecomeFirst(const QString &title)
{
    if (m_lock.isLocked())
        return true;
    QString folder;
    try {
        folder = RuntimeDir::userRuntimeDir();
    } catch (const AppError &) {
        return false;
    }
    m_socketPath = socketPath(folder, title);
    if (QFile::encodeName(m_socketPath).size() > MaxSocketPath)
        return false;

    if (!m_lock.lock(lockPath(folder, title), LockFile::Wait::No))
        return false;

    // Holding the lock, any socket file left there belongs to a copy that died: listen()
    // replaces it.
    m_server = new LocalRequestServer(MaxRequestLength, [this](const QByteArray &line) { return answer(line); }, this);
    // Without the socket we are still the first copy; later copies just cannot reach us.
    m_server->listen(m_socketPath);
    return true;
}

bool SingleInstance::notifyRunningCopy()
{
    return send(ActivateRequest);
}

bool SingleInstance::sendLinkRequest(const LinkRequest &request)
{
    const QByteArray line = request.toLine();
    return line.size() <= MaxRequestLength && send(line);
}

std::optional<bool> SingleInstance::sendToRunningCopy(const QString &title, const LinkRequest &request)
{
    QString folder;
    try {
        folder = RuntimeDir::userRuntimeDir();
    } catch (const AppError &) {
        return std::nullopt;
    }
    SingleInstance sender;
    sender.m_socketPath = socketPath(folder, title);
    if (QFile::encodeName(sender.m_socketPath).size() > MaxSocketPath)
        return std::nullopt;
    {
        // Free: no copy runs. Let go at once, for the caller to take it as the first copy.
        LockFile probe;
        if (probe.lock(lockPath(folder, title), LockFile::Wait::No))
            return std::nullopt;
    }
    return sender.sendLinkRequest(request);
}

bool SingleInstance::send(const QByteArray &line)
{
    if (m_lock.isLocked() || m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(NotifyTimeoutMs) || !peerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(line);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(NotifyTimeoutMs))
            return false;
    }
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > MaxReplyLength || !socket.waitForReadyRead(NotifyTimeoutMs))
            return false;
    }
    return socket.readLine(MaxReplyLength + 1) == TakenReply;
}

QByteArray SingleInstance::answer(const QByteArray &line)
{
    const bool activate = line + '\n' == ActivateRequest;
    const std::optional<LinkRequest> request = activate ? std::nullopt : LinkRequest::fromLine(line + '\n');
    if (!activate && !request)
        return {};
    // Told once the answer has gone out and the server is done with the client.
    QMetaObject::invokeMethod(this, [this, activate, request] {
        if (activate)
            emit activationRequested();
        else
            emit linkRequested(*request);
    }, Qt::QueuedConnection);
    return TakenReply;
}
