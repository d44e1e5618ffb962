#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QLocalSocket;

// Client side of a conversation with a service on the per-user conversation folder
// (protocol in docs/conversation.md). Requests are synchronous: they block the caller
// until the answer arrives or the time-out ends, as the watcher's tick expects.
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

    Attempt connectTo(const QString &path, const QString &topic);
    bool connectWhenReady(const QString &path, const QString &topic);
    static bool startFallback(const QString &service, const QString &topic);
    Answer takeAnswer(quint64 id, QByteArray &reply);
    void drain();
    void onSocketDisconnected();

    // implementation detail, owned by this object
    QLocalSocket *m_socket = nullptr;
    quint64 m_nextId = 1;
    int m_timeoutMs = DefaultRequestTimeoutMs;
    QByteArray m_buffer;
};
