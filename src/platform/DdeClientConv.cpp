#include "platform/DdeClientConv.h"

#include "platform/AppError.h"
#include "platform/ConversationProtocol.h"
#include "platform/DdeServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <limits>
#include <ctime>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// A program started by the fallback gets this long to begin listening, as WinExec
// returns only once the started program waits for input.
constexpr int FallbackReadyWaitMs = 2000;
constexpr int FallbackPollMs = 10;

// A server whose listen backlog is full is tried again after this pause, within ConnectWaitMs.
constexpr int BacklogRetryMs = 10;

// Bounds what a server can pile up while nobody reads; one reply still fits.
constexpr qint64 ReadBufferBytes = ConversationProtocol::MaxReplyBytes + ConversationProtocol::MaxAnswerHeaderBytes;

// One read takes at most this much; answers to the watcher's polls are far smaller.
constexpr qsizetype ReadChunkBytes = 16384;
// Buffer room kept between requests.
constexpr qsizetype KeptBufferBytes = 4 * ReadChunkBytes;

// Closes a socket unless it was handed on.
class SocketGuard
{
public:
    explicit SocketGuard(int fd) : m_fd(fd) {}
    ~SocketGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketGuard(const SocketGuard &) = delete;
    SocketGuard &operator=(const SocketGuard &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Waits until `fd` is ready for `events` (or has hung up); false when the deadline passed first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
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

enum class Sent { All, Partly, Failed };

// Writes from the front of `pending` until it is empty or the deadline passes (with none, until the
// socket is full); what went out is removed.
Sent sendPending(int fd, QByteArray &pending, const QDeadlineTimer &deadline = QDeadlineTimer())
{
    qsizetype done = 0;
    Sent outcome = Sent::All;
    while (done < pending.size()) {
        const ssize_t n = ::send(fd, pending.constData() + done, size_t(pending.size() - done), MSG_NOSIGNAL);
        if (n >= 0) {
            done += n;
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            outcome = Sent::Failed;
            break;
        }
        if (!waitFor(fd, POLLOUT, deadline)) {
            outcome = Sent::Partly;
            break;
        }
    }
    pending.remove(0, done);
    return outcome;
}

// Appends "REQUEST <id> <item> CF_TEXT\n" without temporaries: it is built for every poll.
void appendRequestLine(QByteArray &to, quint64 id, QByteArrayView item)
{
    char digits[std::numeric_limits<quint64>::digits10 + 1];
    const char *digitsEnd = std::to_chars(std::begin(digits), std::end(digits), id).ptr;
    to.append("REQUEST ").append(digits, digitsEnd - digits).append(' ').append(item).append(' ');
    to.append(ConversationProtocol::TextFormat).append('\n');
}

} // namespace

DdeClientConv::DdeClientConv(QObject *parent)
    : QObject(parent)
    , m_notifier(new QSocketNotifier(QSocketNotifier::Read, this))
{
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &DdeClientConv::onReadable);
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

bool DdeClientConv::openListening(const QString &service, const QString &topic)
{
    close();
    if (!ConversationProtocol::isSendableName(topic))
        return false;
    try {
        return connectTo(DdeServer::socketPath(service), topic) == Attempt::Open;
    } catch (const AppError &) {
        return false;
    }
}

void DdeClientConv::close()
{
    closeSocket();
    m_buffer.clear();
    m_outgoing.clear();
    m_pendingId = 0;
    m_answerDue = false;
    m_reply.reset();
}

bool DdeClientConv::isOpen() const
{
    return m_fd >= 0;
}

std::optional<QByteArray> DdeClientConv::request(const QString &item)
{
    startRequest(item);
    DdeClientConv *const self = this;
    while (isPending())
        waitForAny({&self, 1});
    return takeReply();
}

void DdeClientConv::startRequest(const QString &item)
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
    appendRequestLine(m_outgoing, m_pendingId, m_itemUtf8);
    if (sendPending(m_fd, m_outgoing) == Sent::Failed) {
        // The server is gone; a request it never got has no answer.
        dropConnection();
        settle(std::nullopt);
    }
}

std::optional<QByteArray> DdeClientConv::takeReply()
{
    if (isPending())
        return std::nullopt;
    return std::exchange(m_reply, std::nullopt);
}

void DdeClientConv::waitForAny(std::span<DdeClientConv *const> conversations, const QDeadlineTimer &until)
{
    constexpr size_t MaxWaited = 8;
    Q_ASSERT(conversations.size() <= MaxWaited);
    for (;;) {
        pollfd entries[MaxWaited];
        DdeClientConv *polled[MaxWaited];
        nfds_t count = 0;
        bool anyPending = false;
        bool settled = false;
        qint64 waitNs = -1;
        for (DdeClientConv *conv : conversations) {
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
            entries[count] = pollfd { conv->m_fd, events, 0 };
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

void DdeClientConv::pollNow()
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

void DdeClientConv::progress(bool readSocket)
{
    if (!m_outgoing.isEmpty() && isOpen() && sendPending(m_fd, m_outgoing) == Sent::Failed) {
        dropConnection();
        settle(std::nullopt);
        return;
    }
    for (;;) {
        QByteArray reply;
        switch (takeAnswer(m_pendingId, reply)) {
        case Answer::Data:
            settle(std::move(reply));
            return;
        case Answer::No:
            settle(std::nullopt);
            return;
        case Answer::Broken:
            // Nothing after a bad answer can be trusted to line up: end the conversation.
            dropConnection();
            settle(std::nullopt);
            return;
        case Answer::Incomplete:
            break;
        }
        if (!isOpen()) {
            settle(std::nullopt);
            return;
        }
        if (!readSocket)
            return;
        switch (readSome(m_fd, m_buffer)) {
        case Read::Bytes:
            break;
        case Read::Nothing:
            return;
        case Read::Closed:
            // A complete answer that came just before the close still counts: it is taken next round.
            dropConnection();
            break;
        }
    }
}

void DdeClientConv::settle(std::optional<QByteArray> reply)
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
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return Attempt::Absent; // no socket can be there
    std::copy(native.cbegin(), native.cend(), address.sun_path);

    SocketGuard socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return Attempt::Refused;
    const QDeadlineTimer connectDeadline(ConversationProtocol::ConnectWaitMs);
    while (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error == EAGAIN && !connectDeadline.hasExpired()) {
            QThread::msleep(BacklogRetryMs);
            continue;
        }
        const bool absent = error == ENOENT || error == ECONNREFUSED || error == EINVAL;
        return absent ? Attempt::Absent : Attempt::Refused;
    }

    const QDeadlineTimer deadline(ConversationProtocol::ConnectWaitMs);
    QByteArray greeting = "CONNECT " + topic.toUtf8() + '\n';
    if (sendPending(socket.get(), greeting, deadline) != Sent::All)
        return Attempt::Refused;
    QByteArray pending;
    qsizetype end = -1;
    while ((end = pending.indexOf('\n')) < 0) {
        if (pending.size() > ConversationProtocol::MaxAnswerHeaderBytes || !waitFor(socket.get(), POLLIN, deadline)
            || readSome(socket.get(), pending) == Read::Closed)
            return Attempt::Refused;
    }
    if (QByteArrayView(pending).first(end) != "OK")
        return Attempt::Refused;
    m_buffer = pending.mid(end + 1);
    m_fd = socket.release();
    m_notifier->setSocket(m_fd);
    m_notifier->setEnabled(true);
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
        // "DATA <id> <n>" or "NO <id>": words between single blanks, an empty one counting too.
        const QByteArrayView line(m_buffer.constData(), end);
        QByteArrayView words[3];
        qsizetype count = 0;
        for (qsizetype from = 0; count <= 3;) {
            const qsizetype blank = line.indexOf(' ', from);
            const QByteArrayView word = line.sliced(from, (blank < 0 ? end : blank) - from);
            if (count < 3)
                words[count] = word;
            ++count;
            if (blank < 0)
                break;
            from = blank + 1;
        }
        if (count < 2 || count > 3)
            return Answer::Broken;
        const auto answerId = parseNumber(words[1]);
        // An id from the future means the server is not answering what we asked.
        if (!answerId || *answerId > id)
            return Answer::Broken;
        if (count == 2 && words[0] == "NO") {
            m_buffer.remove(0, end + 1);
            if (*answerId == id)
                return Answer::No;
            continue; // late answer to a request that timed out
        }
        if (count != 3 || words[0] != "DATA")
            return Answer::Broken;
        const auto size = parseNumber(words[2]);
        if (!size || *size > quint64(ConversationProtocol::MaxReplyBytes))
            return Answer::Broken;
        if (m_buffer.size() - end - 1 < qsizetype(*size))
            return Answer::Incomplete;
        const bool ours = *answerId == id;
        if (ours) {
            const QByteArrayView data(m_buffer.constData() + end + 1, qsizetype(*size));
            const qsizetype zero = data.indexOf('\0');
            reply = (zero < 0 ? data : data.first(zero)).toByteArray();
        }
        m_buffer.remove(0, end + 1 + qsizetype(*size));
        if (ours)
            return Answer::Data;
        // a late answer to a request that timed out
    }
}

DdeClientConv::Read DdeClientConv::readSome(int fd, QByteArray &into)
{
    // Straight into the buffer's spare room, which stays allocated from one answer to the next.
    const qsizetype kept = into.size();
    into.resize(kept + ReadChunkBytes);
    ssize_t n = 0;
    do {
        n = ::recv(fd, into.data() + kept, size_t(ReadChunkBytes), 0);
    } while (n < 0 && errno == EINTR);
    const int error = errno;
    into.resize(kept + qMax<ssize_t>(n, 0));
    if (n > 0)
        return Read::Bytes;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return Read::Nothing;
    return Read::Closed; // the end of the stream, or a reset
}

void DdeClientConv::onReadable()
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
    if (readSome(m_fd, m_buffer) == Read::Closed)
        dropConnection();
}

void DdeClientConv::dropConnection()
{
    closeSocket();
    emit disconnected();
}

void DdeClientConv::closeSocket()
{
    if (m_fd < 0)
        return;
    // The notifier lets go of the socket before it is closed, so no stale descriptor stays watched.
    m_notifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
}
