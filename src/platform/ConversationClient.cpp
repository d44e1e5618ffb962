#include "platform/ConversationClient.h"

#include "platform/AppError.h"
#include "platform/ConversationFolder.h"
#include "platform/ConversationProtocol.h"
#include "platform/ConversationWire.h"
#include "platform/UnixSocket.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <utility>

namespace {

// A program started by the fallback gets this long to begin listening, as WinExec
// returns only once the started program waits for input.
constexpr int FallbackReadyWaitMs = 2000;
constexpr int FallbackPollMs = 10;

// Bounds what a server can pile up while nobody reads; one reply still fits.
constexpr qint64 ReadBufferBytes = ConversationProtocol::MaxReplyBytes + ConversationProtocol::MaxAnswerHeaderBytes;

// One read takes at most this much; answers to the watcher's polls are far smaller.
constexpr qsizetype ReadChunkBytes = 16384;
// Buffer room kept between requests.
constexpr qsizetype KeptBufferBytes = 4 * ReadChunkBytes;

} // namespace

ConversationClient::ConversationClient(QObject *parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(QSocketNotifier::Read, this))
{
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &ConversationClient::onReadable);
}

std::optional<QString> ConversationClient::startAnew(const QString &service, const QString &topic)
{
    close();
    if (!ConversationProtocol::isSendableName(topic))
        return std::nullopt;
    try {
        return ConversationFolder::socketPath(service);
    } catch (const AppError &) {
        // An unsafe folder or an unusable name: no server could be trusted or started there.
        return std::nullopt;
    }
}

bool ConversationClient::startOpenListening(const QString &service, const QString &topic)
{
    const std::optional<QString> path = startAnew(service, topic);
    if (!path)
        return false;
    // Nothing here waits: a full backlog counts as a server that turned us away for now.
    Attempt outcome = Attempt::Refused;
    SocketFd socket = connectAndOpen(*path, topic, QDeadlineTimer(0), outcome);
    if (!socket.isValid())
        return false;
    m_opening = std::move(socket);
    if (!m_openingNotifier) {
        m_openingNotifier = new QSocketNotifier(QSocketNotifier::Read, this);
        connect(m_openingNotifier, &QSocketNotifier::activated, this, &ConversationClient::onOpeningReadable);
        m_openingWait = new QTimer(this);
        m_openingWait->setSingleShot(true);
        m_openingWait->setInterval(ConversationProtocol::ConnectWaitMs);
        connect(m_openingWait, &QTimer::timeout, this, [this] { settleOpening(false); });
    }
    m_openingNotifier->setSocket(m_opening.get());
    m_openingNotifier->setEnabled(true);
    m_openingWait->start();
    return true;
}

void ConversationClient::onOpeningReadable()
{
    if (!isOpening())
        return;
    const bool closed = UnixSocket::readSome(m_opening.get(), m_openingReceived, ReadChunkBytes)
        == UnixSocket::Read::Closed;
    const std::optional<bool> accepted = openingAnswer(m_openingReceived);
    if (!accepted) {
        if (closed)
            settleOpening(false);
        return;
    }
    if (!*accepted) {
        settleOpening(false);
        return;
    }
    m_openingNotifier->setEnabled(false);
    m_openingWait->stop();
    takeUp(std::move(m_opening), std::exchange(m_openingReceived, QByteArray()));
    emit openingSettled(true);
}

void ConversationClient::settleOpening(bool opened)
{
    if (!isOpening())
        return;
    m_openingNotifier->setEnabled(false);
    m_openingWait->stop();
    m_opening.reset();
    m_openingReceived.clear();
    emit openingSettled(opened);
}

ConversationClient::~ConversationClient()
{
    close();
}

bool ConversationClient::open(const QString &service, const QString &topic)
{
    const std::optional<QString> path = startAnew(service, topic);
    if (!path)
        return false;
    if (connectTo(*path, topic) == Attempt::Open)
        return true;
    return startFallback(service, topic) && connectWhenReady(*path, topic);
}

bool ConversationClient::openListening(const QString &service, const QString &topic)
{
    const std::optional<QString> path = startAnew(service, topic);
    return path && connectTo(*path, topic) == Attempt::Open;
}

void ConversationClient::close()
{
    if (isOpening()) {
        m_openingNotifier->setEnabled(false);
        m_openingWait->stop();
        m_opening.reset();
        m_openingReceived.clear();
    }
    closeSocket();
    m_buffer.clear();
    m_outgoing.clear();
    m_pendingId = 0;
    m_answerDue = false;
    m_reply.reset();
}

bool ConversationClient::isOpen() const
{
    return m_socket.isValid();
}

std::optional<QByteArray> ConversationClient::request(const QString &item)
{
    startRequest(item);
    ConversationClient *const self = this;
    while (isPending())
        waitForAny({&self, 1});
    return takeReply();
}

void ConversationClient::startRequest(const QString &item)
{
    m_pendingId = 0;
    m_reply.reset();
    if (!isOpen())
        return;
    // The watcher asks for the same item on every poll: its checked UTF-8 form is kept.
    if (item != m_item || m_item.isNull()) {
        m_item = item;
        m_itemUtf8 = ConversationProtocol::isSendableName(item) ? item.toUtf8() : QByteArray();
    }
    if (m_itemUtf8.isEmpty())
        return;
    m_pendingId = m_nextId++;
    m_answerDue = false;
    m_deadline = QDeadlineTimer(m_timeoutMs);
    // A line a full socket did not take before an earlier time-out goes out first, so lines stay whole.
    ConversationWire::appendRequest(m_outgoing, m_pendingId, m_itemUtf8);
    if (UnixSocket::sendAll(m_socket.get(), m_outgoing) == UnixSocket::Sent::Failed) {
        // The server is gone; a request it never got has no answer.
        dropConnection();
        settle(std::nullopt);
    }
}

std::optional<QByteArray> ConversationClient::takeReply()
{
    if (isPending())
        return std::nullopt;
    return std::exchange(m_reply, std::nullopt);
}

void ConversationClient::waitForAny(std::span<ConversationClient *const> conversations, const QDeadlineTimer &until)
{
    constexpr size_t MaxWaited = 8;
    Q_ASSERT(conversations.size() <= MaxWaited);
    for (;;) {
        pollfd entries[MaxWaited];
        ConversationClient *polled[MaxWaited];
        nfds_t count = 0;
        bool anyPending = false;
        bool settled = false;
        qint64 waitNs = -1;
        for (ConversationClient *conv : conversations) {
            if (!conv->isPending())
                continue;
            anyPending = true;
            // An answer may be buffered already; one that was still awaited when another woke the
            // last wait has most likely come since, and is read at once rather than polled for.
            conv->progress(std::exchange(conv->m_answerDue, false));
            if (!conv->isPending() || conv->m_deadline.hasExpired()) {
                if (conv->isPending())
                    conv->settle(std::nullopt); // time-out; the conversation stays open
                settled = true;
                continue;
            }
            const qint64 left = std::min(conv->m_deadline, until).remainingTimeNSecs();
            if (left >= 0 && (waitNs < 0 || left < waitNs))
                waitNs = left;
            const short events = short(POLLIN | (conv->m_outgoing.isEmpty() ? 0 : POLLOUT));
            entries[count] = pollfd { conv->m_socket.get(), events, 0 };
            polled[count++] = conv;
        }
        if (!anyPending || settled)
            return;
        timespec timeout { time_t(waitNs / 1000000000), long(waitNs % 1000000000) };
        if (::ppoll(entries, count, waitNs < 0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR)
            return; // not expected on valid descriptors; the callers loop while pending
        for (nfds_t i = 0; i < count; ++i) {
            if (entries[i].revents != 0) {
                polled[i]->progress(true);
                settled = settled || !polled[i]->isPending();
            } else {
                polled[i]->m_answerDue = true;
            }
        }
        if (settled || until.hasExpired())
            return;
    }
}

void ConversationClient::pollNow()
{
    if (!isPending())
        return;
    if (m_deadline.hasExpired()) {
        settle(std::nullopt); // time-out; the conversation stays open and a late answer is skipped
        return;
    }
    m_answerDue = false;
    progress(true);
}

void ConversationClient::progress(bool readSocket)
{
    if (!m_outgoing.isEmpty() && isOpen()
        && UnixSocket::sendAll(m_socket.get(), m_outgoing) == UnixSocket::Sent::Failed) {
        dropConnection();
        settle(std::nullopt);
        return;
    }
    for (;;) {
        QByteArray reply;
        using ConversationWire::Awaited;
        switch (ConversationWire::takeAnswer(m_buffer, m_pendingId, reply)) {
        case Awaited::Data:
            settle(std::move(reply));
            return;
        case Awaited::No:
            settle(std::nullopt);
            return;
        case Awaited::Broken:
            // Nothing after a bad answer can be trusted to line up: end the conversation.
            dropConnection();
            settle(std::nullopt);
            return;
        case Awaited::Incomplete:
            break;
        }
        if (!isOpen()) {
            settle(std::nullopt);
            return;
        }
        if (!readSocket)
            return;
        switch (UnixSocket::readSome(m_socket.get(), m_buffer, ReadChunkBytes)) {
        case UnixSocket::Read::Bytes:
            break;
        case UnixSocket::Read::Nothing:
            return;
        case UnixSocket::Read::Closed:
            // A complete answer that came just before the close still counts: it is taken next round.
            dropConnection();
            break;
        }
    }
}

void ConversationClient::settle(std::optional<QByteArray> reply)
{
    m_pendingId = 0;
    m_answerDue = false;
    m_reply = std::move(reply);
    // Reading resumes between requests once this one has emptied the buffer.
    if (isOpen() && !m_notifier->isEnabled())
        m_notifier->setEnabled(true);
    // The room of a rare large answer is given back; the usual small one is kept for the next.
    if (m_buffer.isEmpty() && m_buffer.capacity() > KeptBufferBytes)
        m_buffer = QByteArray();
}

void ConversationClient::setRequestTimeout(int ms)
{
    m_timeoutMs = qMax(0, ms);
}

int ConversationClient::requestTimeout() const
{
    return m_timeoutMs;
}

ConversationClient::Attempt ConversationClient::connectTo(const QString &path, const QString &topic)
{
    Attempt outcome = Attempt::Refused;
    const QDeadlineTimer deadline(ConversationProtocol::ConnectWaitMs);
    SocketFd socket = connectAndOpen(path, topic, deadline, outcome);
    if (!socket.isValid())
        return outcome;
    QByteArray received;
    for (;;) {
        if (const std::optional<bool> accepted = openingAnswer(received)) {
            if (!*accepted)
                return Attempt::Refused;
            takeUp(std::move(socket), std::move(received));
            return Attempt::Open;
        }
        if (!UnixSocket::waitFor(socket.get(), POLLIN, deadline)
            || UnixSocket::readSome(socket.get(), received, ReadChunkBytes) == UnixSocket::Read::Closed)
            return Attempt::Refused;
    }
}

SocketFd ConversationClient::connectAndOpen(const QString &path, const QString &topic, const QDeadlineTimer &deadline,
                                       Attempt &outcome)
{
    UnixSocket::Connection connection = UnixSocket::connectTo(path, deadline);
    switch (connection.outcome) {
    case UnixSocket::Connect::Connected:
        break;
    case UnixSocket::Connect::Absent:
        outcome = Attempt::Absent;
        return {};
    case UnixSocket::Connect::Refused:
        outcome = Attempt::Refused;
        return {};
    }
    QByteArray opening;
    ConversationWire::appendOpening(opening, topic.toUtf8());
    // A fresh socket's buffer takes the short line whole.
    if (UnixSocket::sendAll(connection.socket.get(), opening, deadline) != UnixSocket::Sent::All) {
        outcome = Attempt::Refused;
        return {};
    }
    outcome = Attempt::Open;
    return std::move(connection.socket);
}

std::optional<bool> ConversationClient::openingAnswer(QByteArray &received)
{
    const ConversationWire::OpeningAnswer answer = ConversationWire::decodeOpeningAnswer(received);
    switch (answer.kind) {
    case ConversationWire::OpeningAnswer::Kind::Refused:
        return false;
    case ConversationWire::OpeningAnswer::Kind::Accepted:
        received.remove(0, answer.consumed);
        return true;
    case ConversationWire::OpeningAnswer::Kind::Incomplete:
        break;
    }
    return std::nullopt;
}

void ConversationClient::takeUp(SocketFd socket, QByteArray received)
{
    m_buffer = std::move(received);
    m_socket = std::move(socket);
    m_notifier->setSocket(m_socket.get());
    m_notifier->setEnabled(true);
}

bool ConversationClient::connectWhenReady(const QString &path, const QString &topic)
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

bool ConversationClient::startFallback(const QString &service, const QString &topic)
{
    const QString program = QStandardPaths::findExecutable(service);
    return !program.isEmpty() && QProcess::startDetached(program, { topic });
}

void ConversationClient::onReadable()
{
    if (!isOpen())
        return;
    if (isPending()) {
        // An answer slower than the caller's wait: it settles here, or the time-out drops it.
        pollNow();
        if (!isPending())
            emit requestSettled();
        return;
    }
    if (m_buffer.size() >= ReadBufferBytes) {
        // The next request reads on; until then the server's writes wait in the socket.
        m_notifier->setEnabled(false);
        return;
    }
    if (UnixSocket::readSome(m_socket.get(), m_buffer, ReadChunkBytes) == UnixSocket::Read::Closed)
        dropConnection();
}

void ConversationClient::dropConnection()
{
    closeSocket();
    emit disconnected();
}

void ConversationClient::closeSocket()
{
    if (!m_socket.isValid())
        return;
    // The notifier lets go of the socket before it is closed, so no stale descriptor stays watched.
    m_notifier->setEnabled(false);
    m_socket.reset();
}
