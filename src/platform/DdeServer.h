#pragma once

#include "platform/ConversationProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalServer;
class QSocketNotifier;

// Server side of the conversation layer: listens on <folder>/<service in lower case>,
// accepts peers of the same user only, and answers requests through a handler.
// It answers from its own thread's event loop, so a client in the same thread would block it.
class DdeServer : public QObject
{
    Q_OBJECT

public:
    // The reply to one request, or nothing for NO.
    using RequestHandler = std::function<std::optional<QByteArray>(const QString &topic, const QString &item)>;

    // Answers a conversation may have waiting for its client to read (one reply of the largest
    // size and its header fit); a client that lets more pile up is cut off.
    static constexpr qsizetype MaxUnsentBytes = ConversationProtocol::MaxReplyBytes
        + ConversationProtocol::MaxAnswerHeaderBytes;

    DdeServer(const QString &service, const QStringList &topics, QObject *parent = nullptr);
    ~DdeServer() override;

    // False when another live server holds the service's socket, or the folder is unsafe;
    // errorString() then tells why. A stale socket file left by a dead server is replaced.
    bool listen();
    bool isListening() const;
    QString errorString() const;

    void setRequestHandler(RequestHandler handler);

    // Ends every open conversation and removes the socket file.
    void close();

    int conversationCount() const;

    // The per-user conversation folder, created private when missing. Throws AppError.
    static QString conversationDir();
    static QString socketPath(const QString &service);

signals:
    void conversationOpened();
    void conversationClosed();

private:
    // One accepted socket, read and written directly: a request costs one wake-up, one read
    // and one write, with no buffering layer between.
    struct Peer
    {
        int fd = -1;
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr; // only while the socket is full
        QByteArray pending;  // received, not yet a whole line
        QByteArray unsent;   // answered, not yet taken by the socket
        QString topic;
        QByteArray lastItemBytes; // the item last asked for, as sent and as text
        QString lastItem;
        bool open = false;
        bool closing = false; // refused or broken: answers already given go out, nothing more is read
    };

    // What the reader does after one line.
    enum class Step { Next, Opened, Close };

    void adopt(qintptr fd);
    void readFrom(quint64 key);
    Step handleLine(Peer &peer, QByteArrayView line);
    // False when the request line is malformed.
    bool answerRequest(Peer &peer, QByteArrayView rest);
    // False when the peer is gone or let too much pile up; it has then been dropped.
    bool flush(quint64 key);
    void drop(quint64 key);
    std::optional<QString> servedTopic(const QString &topic) const;

    QString m_service;
    QStringList m_topics;
    RequestHandler m_handler;
    QString m_error;
    QLocalServer *m_server = nullptr;
    std::map<quint64, std::unique_ptr<Peer>> m_peers;
    quint64 m_nextKey = 0;
    std::atomic<int> m_openCount { 0 };
};
