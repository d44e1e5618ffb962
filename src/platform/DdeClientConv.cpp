#include "platform/DdeClientConv.h"

#include "platform/AppError.h"
#include "platform/ConversationProtocol.h"
#include "platform/DdeServer.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace {

// A program started by the fallback gets this long to begin listening, as WinExec
// returns only once the started program waits for input.
constexpr int FallbackReadyWaitMs = 2000;
constexpr int FallbackPollMs = 10;

// Bounds what a server can pile up while nobody reads; one reply still fits.
constexpr qint64 ReadBufferBytes = ConversationProtocol::MaxReplyBytes + ConversationProtocol::MaxAnswerHeaderBytes;

} // namespace

DdeClientConv::DdeClientConv(QObject *parent)
    : QObject(parent)
{
}

DdeClientConv::~DdeClientConv()
{
    close();
}

bool DdeClientConv::open(const QString &service, const QString &topic)
{
    close();
    if (!ConversationProtocol::isSendableName(topic))
        return false;
    QString path;
    try {
        path = DdeServer::socketPath(service);
    } catch (const AppError &) {
        // An unsafe folder or an unusable name: no server could be trusted or started there.
        return false;
    }
    if (connectTo(path, topic) == Attempt::Open)
        return true;
    return startFallback(service, topic) && connectWhenReady(path, topic);
}

void DdeClientConv::close()
{
    if (!m_socket)
        return;
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    // Later, since close() may run inside a slot of the socket's own disconnected().
    m_socket->deleteLater();
    m_socket = nullptr;
    m_buffer.clear();
}

bool DdeClientConv::isOpen() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

std::optional<QByteArray> DdeClientConv::request(const QString &item)
{
    if (!isOpen() || !ConversationProtocol::isSendableName(item))
        return std::nullopt;
    const quint64 id = m_nextId++;
    const QDeadlineTimer deadline(m_timeoutMs);
    m_socket->write("REQUEST " + QByteArray::number(id) + ' ' + item.toUtf8() + ' '
                    + ConversationProtocol::TextFormat + '\n');
    m_socket->flush();
    for (;;) {
        drain();
        QByteArray reply;
        switch (takeAnswer(id, reply)) {
        case Answer::Data:
            return reply;
        case Answer::No:
            return std::nullopt;
        case Answer::Broken:
            // Nothing after a bad answer can be trusted to line up: end the conversation.
            m_socket->abort();
            return std::nullopt;
        case Answer::Incomplete:
            break;
        }
        if (!isOpen() || deadline.hasExpired())
            return std::nullopt;
        m_socket->waitForReadyRead(int(deadline.remainingTime()));
    }
}

void DdeClientConv::setRequestTimeout(int ms)
{
    m_timeoutMs = qMax(0, ms);
}

int DdeClientConv::requestTimeout() const
{
    return m_timeoutMs;
}

DdeClientConv::Attempt DdeClientConv::connectTo(const QString &path, const QString &topic)
{
    auto socket = std::make_unique<QLocalSocket>();
    socket->setReadBufferSize(ReadBufferBytes);
    socket->connectToServer(path);
    if (!socket->waitForConnected(ConversationProtocol::ConnectWaitMs)) {
        const auto error = socket->error();
        const bool absent = error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
        return absent ? Attempt::Absent : Attempt::Refused;
    }
    socket->write("CONNECT " + topic.toUtf8() + '\n');
    socket->flush();
    const QDeadlineTimer deadline(ConversationProtocol::ConnectWaitMs);
    QByteArray pending;
    qsizetype end = -1;
    while ((end = pending.indexOf('\n')) < 0) {
        if (pending.size() > ConversationProtocol::MaxAnswerHeaderBytes
            || socket->state() != QLocalSocket::ConnectedState || deadline.hasExpired())
            return Attempt::Refused;
        socket->waitForReadyRead(int(deadline.remainingTime()));
        pending += socket->readAll();
    }
    if (pending.left(end) != "OK" || socket->state() != QLocalSocket::ConnectedState)
        return Attempt::Refused;
    m_buffer = pending.mid(end + 1);
    socket->setParent(this);
    m_socket = socket.release();
    connect(m_socket, &QLocalSocket::disconnected, this, &DdeClientConv::onSocketDisconnected);
    return Attempt::Open;
}

bool DdeClientConv::connectWhenReady(const QString &path, const QString &topic)
{
    const QDeadlineTimer deadline(FallbackReadyWaitMs);
    for (;;) {
        switch (connectTo(path, topic)) {
        case Attempt::Open:
            return true;
        case Attempt::Refused:
            return false;
        case Attempt::Absent:
            break;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(FallbackPollMs);
    }
}

bool DdeClientConv::startFallback(const QString &service, const QString &topic)
{
    const QString program = QStandardPaths::findExecutable(service);
    return !program.isEmpty() && QProcess::startDetached(program, { topic });
}

DdeClientConv::Answer DdeClientConv::takeAnswer(quint64 id, QByteArray &reply)
{
    using ConversationProtocol::parseNumber;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end < 0)
            return m_buffer.size() > ConversationProtocol::MaxAnswerHeaderBytes ? Answer::Broken : Answer::Incomplete;
        if (end > ConversationProtocol::MaxAnswerHeaderBytes)
            return Answer::Broken;
        const QList<QByteArray> words = m_buffer.left(end).split(' ');
        const auto answerId = words.size() >= 2 ? parseNumber(words.at(1)) : std::nullopt;
        // An id from the future means the server is not answering what we asked.
        if (!answerId || *answerId > id)
            return Answer::Broken;
        if (words.size() == 2 && words.at(0) == "NO") {
            m_buffer.remove(0, end + 1);
            if (*answerId == id)
                return Answer::No;
            continue; // late answer to a request that timed out
        }
        if (words.size() != 3 || words.at(0) != "DATA")
            return Answer::Broken;
        const auto size = parseNumber(words.at(2));
        if (!size || *size > quint64(ConversationProtocol::MaxReplyBytes))
            return Answer::Broken;
        if (m_buffer.size() - end - 1 < qsizetype(*size))
            return Answer::Incomplete;
        const QByteArray data = m_buffer.mid(end + 1, qsizetype(*size));
        m_buffer.remove(0, end + 1 + qsizetype(*size));
        if (*answerId != id)
            continue;
        const qsizetype zero = data.indexOf('\0');
        reply = zero < 0 ? data : data.left(zero);
        return Answer::Data;
    }
}

void DdeClientConv::drain()
{
    if (m_socket && m_socket->bytesAvailable() > 0)
        m_buffer += m_socket->readAll();
}

void DdeClientConv::onSocketDisconnected()
{
    // A complete answer that came just before the close still counts.
    drain();
    emit disconnected();
}
