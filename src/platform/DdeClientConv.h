#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSocketNotifier;

// Client side of a conversation with a service on the per-user conversation folder
// (protocol in docs/conversation.md). Requests are synchronous: they block the caller
// until the answer arrives or the time-out ends, as the watcher's tick expects.
// It works on a plain non-blocking Unix socket: a request is one write, one wait and
// (normally) one read, which keeps the 20-a-second polls cheap.
class DdeClientConv : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultRequestTimeoutMs = 10000;

    explicit DdeClientConv(QObject *parent = nullptr);
    ~DdeClientConv() override;

    // Opens the conversation; when nobody answers, starts "<service> <topic>" from PATH
    // (detached, no shell) and tries once more, giving the program a moment to listen.
    // False when there is still no conversation.
    bool open(const QString &service, const QString &topic);
    void close();
    bool isOpen() const;

    // Reply text (bytes up to the first zero byte), or nothing: no conversation, NO,
    // time-out, malformed or oversized answer.
    std::optional<QByteArray> request(const QString &item);

    void setRequestTimeout(int ms);
    int requestTimeout() const;

signals:
    // The server ended the conversation; every later request gives no reply.
    void disconnected();

private:
    // Outcome of one connect attempt: Absent when nobody listens (yet) on the socket.
    enum class Attempt { Open, Absent, Refused };
    // How far the buffered answers go towards the awaited one.
    enum class Answer { Incomplete, Data, No, Broken };

    // What one read from the socket gave.
    enum class Read { Bytes, Nothing, Closed };

    Attempt connectTo(const QString &path, const QString &topic);
    bool connectWhenReady(const QString &path, const QString &topic);
    static bool startFallback(const QString &service, const QString &topic);
    Answer takeAnswer(quint64 id, QByteArray &reply);
    Read readSome(int fd, QByteArray &into);
    void onReadable();
    // The server closed or the stream broke: the socket goes, disconnected() follows.
    void dropConnection();
    void closeSocket();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr; // notices a close between requests
    quint64 m_nextId = 1;
    int m_timeoutMs = DefaultRequestTimeoutMs;
    QByteArray m_buffer;   // answers read but not yet taken
    QByteArray m_outgoing; // request bytes a full socket has not taken yet
};
