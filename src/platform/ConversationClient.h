#pragma once

#include "platform/SocketFd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QDeadlineTimer>

#include <optional>
#include <span>

class QSocketNotifier;
class QTimer;

// Client side of a conversation with a service on the per-user conversation folder
// (protocol in docs/conversation.md). request() is synchronous: it blocks the caller until
// the answer arrives or the time-out ends. To ask several servers at once, a request can
// also be started, waited for together with others for a while, and its reply taken
// afterwards; one whose answer is slower settles later from the event loop
// (requestSettled()). Each conversation still has one request at a time, with its own time-out.
// It works on a plain non-blocking Unix socket: a request is one write, one wait and
// (normally) one read, which keeps the 20-a-second polls cheap.
class ConversationClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultRequestTimeoutMs = 10000;

    explicit ConversationClient(QObject *parent = nullptr);
    ~ConversationClient() override;

    // Opens the conversation; when nobody answers, starts "<service> <topic>" from PATH
    // (detached, no shell) and tries once more, giving the program a moment to listen.
    // False when there is still no conversation.
    bool open(const QString &service, const QString &topic);
    // Opens the conversation only when a server listens on the service's socket now;
    // starts nothing and does not wait for a server to come.
    bool openListening(const QString &service, const QString &topic);
    // As openListening, but without waiting for the server's answer to the opening:
    // openingSettled() tells from the event loop whether the conversation opened; a server that
    // does not answer within the opening wait is given up. False, with nothing to follow, when
    // nobody listens on the socket now.
    bool startOpenListening(const QString &service, const QString &topic);
    bool isOpening() const { return m_opening.isValid(); }
    void close();                   // also gives up an opening
    bool isOpen() const;

    // Reply text (bytes up to the first zero byte), or nothing: no conversation, NO,
    // time-out, malformed or oversized answer.
    std::optional<QByteArray> request(const QString &item);

    // Sends a request without waiting for its answer. A request still pending is given up
    // (its late answer is skipped). With no conversation or an unsendable item the request
    // is settled at once, with no reply.
    void startRequest(const QString &item);
    // The started request has neither an answer nor a failure yet. A time-out that has passed
    // counts once waitForAny(), pollNow() or the event loop looks at the request.
    bool isPending() const { return m_pendingId != 0; }
    // The reply of the settled request (as request() gives it), once; nothing while it is pending.
    std::optional<QByteArray> takeReply();
    // Blocks until at least one of the pending requests of `conversations` is settled or
    // `until` has passed, or returns at once when none is pending. Each request keeps its own
    // deadline.
    static void waitForAny(std::span<ConversationClient *const> conversations,
                           const QDeadlineTimer &until = QDeadlineTimer(QDeadlineTimer::Forever));
    // Settles the pending request, without waiting, when its answer has arrived or its time-out
    // has passed (then with no reply: a later answer is skipped).
    void pollNow();

    void setRequestTimeout(int ms);
    int requestTimeout() const;

signals:
    // The server ended the conversation; every later request gives no reply.
    void disconnected();
    // A started request settled while the event loop ran (its answer came, or the server closed),
    // not within one of the calls above.
    void requestSettled();
    // The opening started by startOpenListening() ended: opened or not.
    void openingSettled(bool opened);

private:
    // Outcome of one connect attempt: Absent when nobody listens (yet) on the socket.
    enum class Attempt { Open, Absent, Refused };
    // Closes what was open and gives the socket path for `service`, or none when the topic
    // cannot be sent or the folder cannot be trusted.
    std::optional<QString> startAnew(const QString &service, const QString &topic);
    Attempt connectTo(const QString &path, const QString &topic);
    // Connects and sends the opening line; the socket, or an invalid one with the outcome.
    static SocketFd connectAndOpen(const QString &path, const QString &topic, const QDeadlineTimer &deadline,
                                   Attempt &outcome);
    // What the server's bytes received so far say of the opening: accepted (its answer removed
    // from `received`), refused, or nothing yet.
    static std::optional<bool> openingAnswer(QByteArray &received);
    // The conversation is open on `socket`, with `received` read after the server's answer.
    void takeUp(SocketFd socket, QByteArray received);
    void onOpeningReadable();
    void settleOpening(bool opened);
    bool connectWhenReady(const QString &path, const QString &topic);
    static bool startFallback(const QString &service, const QString &topic);
    // Moves the pending request on without blocking: writes what the socket takes, then takes
    // its answer from the buffer, reading the socket first when `readSocket`.
    void progress(bool readSocket);
    void settle(std::optional<QByteArray> reply);
    void onReadable();
    // The server closed or the stream broke: the socket goes, disconnected() follows.
    void dropConnection();
    void closeSocket();

    SocketFd m_socket;
    QSocketNotifier *m_notifier = nullptr; // notices a close between requests
    SocketFd m_opening;                     // opened, its server's answer awaited
    QSocketNotifier *m_openingNotifier = nullptr;
    QTimer *m_openingWait = nullptr;
    QByteArray m_openingReceived;
    quint64 m_nextId = 1;
    int m_timeoutMs = DefaultRequestTimeoutMs;
    QByteArray m_buffer;   // answers read but not yet taken
    QByteArray m_outgoing; // request bytes a full socket has not taken yet
    QString m_item;        // the item last asked for, and its UTF-8 form (empty when unsendable)
    QByteArray m_itemUtf8;
    quint64 m_pendingId = 0; // the started request awaiting its answer, 0 for none
    bool m_answerDue = false; // still awaited when a wait for several ended on another
    QDeadlineTimer m_deadline;
    std::optional<QByteArray> m_reply; // of the settled request, until taken
};
