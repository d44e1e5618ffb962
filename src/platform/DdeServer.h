#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QHash>

#include <atomic>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

// Server side of the conversation layer: listens on <folder>/<service in lower case>,
// accepts peers of the same user only, and answers requests through a handler.
// It answers from its own thread's event loop, so a client in the same thread would block it.
class DdeServer : public QObject
{
    Q_OBJECT

public:
    // The reply to one request, or nothing for NO.
    using RequestHandler = std::function<std::optional<QByteArray>(const QString &topic, const QString &item)>;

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
    // What one accepted socket has sent so far and whether it got its OK.
    struct Peer
    {
        QByteArray pending;
        QString topic;
        bool open = false;
        bool closing = false; // refused or broken: answers already given go out, nothing more is read
    };

    // What the reader does after one line.
    enum class Step { Next, Opened, Close };

    void acceptPending();
    void readFrom(QLocalSocket *socket);
    Step handleLine(QLocalSocket *socket, Peer &peer, const QByteArray &line);
    // False when the request line is malformed.
    bool answerRequest(QLocalSocket *socket, const QString &topic, const QByteArray &rest);
    void forget(QLocalSocket *socket);
    std::optional<QString> servedTopic(const QString &topic) const;

    QString m_service;
    QStringList m_topics;
    RequestHandler m_handler;
    QString m_error;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, Peer> m_peers;
    std::atomic<int> m_openCount { 0 };
};
