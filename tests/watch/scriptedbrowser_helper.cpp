/*
 * Plays a browser on a Unix socket, with one thread that accepts a client, reads its lines and
 * answers according to the mode. Requests are recorded under a mutex for the test to read. Each
 * wait is short, so the loops notice m_stop soon after the destructor sets it.
 */
#include "scriptedbrowser_helper.h"

#include "platform/ConversationFolder.h"

#include <QFile>

#include <chrono>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a request is held before it is answered, so that an early next request shows.
constexpr int HoldMs = 15;
constexpr int StopCheckMs = 20;

// A closed connection also counts as readable; the recv that follows then returns 0 and ends the
// conversation.
bool readable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeoutMs) > 0;
}

} // namespace

ScriptedBrowser::ScriptedBrowser(const QString &service, Mode mode, const QByteArray &reply)
    : m_service(service)
    , m_mode(mode)
    , m_reply(reply)
{
}

ScriptedBrowser::~ScriptedBrowser()
{
    m_stop = true;
    // The thread still uses the listener, so it is joined before the socket is closed.
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0) {
        ::close(m_listener);
        QFile::remove(ConversationFolder::socketPath(m_service));
    }
}

bool ScriptedBrowser::start()
{
    const QByteArray path = QFile::encodeName(ConversationFolder::socketPath(m_service));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 4) != 0)
        return false;
    m_thread = std::thread([this] { serve(); });
    return true;
}

QList<ScriptedBrowser::Request> ScriptedBrowser::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

void ScriptedBrowser::serve()
{
    while (!m_stop) {
        if (!readable(m_listener, StopCheckMs))
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Clients are served one at a time; a second one waits in the listen queue until this
        // conversation ends.
        converse(fd);
        ::close(fd);
    }
}

void ScriptedBrowser::converse(int fd)
{
    QByteArray pending;
    bool greeted = false;
    while (!m_stop) {
        // A read may bring part of a line or several lines, so whatever follows the newline stays
        // in pending.
        const qsizetype end = pending.indexOf('\n');
        if (end < 0) {
            if (!readable(fd, StopCheckMs))
                continue;
            char chunk[4096];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return;
            pending.append(chunk, got);
            continue;
        }
        const QList<QByteArray> words = pending.left(end).split(' ');
        pending.remove(0, end + 1);
        if (!greeted) {
            greeted = true;
            ::send(fd, "OK\n", 3, MSG_NOSIGNAL);
            continue;
        }
        if (words.size() != 4 || words[0] != "REQUEST")
            return;
        Request request{words[1].toULongLong(), words[2], false};
        readable(fd, HoldMs);
        // The next request may have come in the same read as this one, or still be waiting in the
        // socket.
        request.nextSentEarly = !pending.isEmpty() || readable(fd, 0);
        {
            QMutexLocker lock(&m_mutex);
            // Recorded before the answer goes out, so a client that has its answer can already
            // find the request in requests().
            m_requests.append(request);
        }
        if (m_answerDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_answerDelayMs));
        QByteArray answer;
        if (m_mode == Mode::Answer) {
            // Works on a copy so that m_reply keeps its "{id}". The size is taken after the
            // replacement: "n{id}" for request 12 goes out as "DATA 12 3", a newline and "n12".
            const QByteArray reply = QByteArray(m_reply).replace("{id}", words[1]);
            answer = "DATA " + words[1] + ' ' + QByteArray::number(reply.size()) + '\n' + reply;
        } else if (m_mode == Mode::No)
            answer = "NO " + words[1] + '\n';
        if (!answer.isEmpty())
            ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    }
}
