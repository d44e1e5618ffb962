#pragma once

#include "platform/ConversationProtocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace ConversationWire {
struct Request;
}

// Server side of the conversation layer: listens on <folder>/<service in lower case>,
// accepts peers of the same user only, and answers requests through a handler.
//
// While listening, the conversations are served from an I/O thread of the server's own that
// runs a bare poll() loop, so a request costs one wake-up, one read and one write and the
// thread that owns the server stays asleep. That owner's thread makes every call below and
// receives conversationOpened()/conversationClosed() (queued to it from the I/O thread).
class ConversationServer : public QObject
{
    Q_OBJECT

public:
    // The reply to one request, or nothing for NO. Called on the I/O thread, one request
    // at a time: whatever it reads that another thread changes needs a lock of its own.
    using RequestHandler = std::function<std::optional<QByteArray>(const QString &topic, const QString &item)>;

    // Answers a conversation may have waiting for its client to read (one reply of the largest
    // size and its header fit); a client that lets more pile up is cut off.
    static constexpr qsizetype MaxUnsentBytes = ConversationProtocol::MaxReplyBytes
        + ConversationProtocol::MaxAnswerHeaderBytes;

    // A peer must send its whole opening line within this, or it is closed; a conversation
    // once open may stay idle as long as its client likes (a paused watcher's does).
    static constexpr int OpeningWaitMs = 3000;

    // Peers held at once. A newcomer past it takes the place of the peer that has waited
    // longest without opening, or is refused when every peer held has opened.
    static constexpr std::size_t MaxPeers = 256;

    // With no descriptor left for a new peer the listener stays readable and would wake the
    // server at once, again and again; it is left unwatched this long, then tried again.
    static constexpr int AcceptPauseMs = 100;

    ConversationServer(const QString &service, const QStringList &topics, QObject *parent = nullptr);
    ~ConversationServer() override;

    // False when another live server holds the service's socket, or the folder is unsafe;
    // errorString() then tells why. A stale socket file left by a dead server is replaced.
    bool listen();
    bool isListening() const;
    QString errorString() const;

    // Taken by the I/O thread when listen() starts it: set it before.
    void setRequestHandler(RequestHandler handler);

    // Ends every open conversation and removes the socket file. Returns once the I/O thread
    // has stopped, after a handler call in progress has returned; never call it from the handler.
    void close();

    int conversationCount() const;

signals:
    void conversationOpened();
    void conversationClosed();

private:
    // One accepted socket, read and written directly, with no buffering layer between.
    struct Peer
    {
        int fd = -1;
        QByteArray pending;  // received, not yet a whole line
        QByteArray unsent;   // answered, not yet taken by the socket
        QString topic;
        QByteArray lastItemBytes; // the item last asked for, as sent and as text
        QString lastItem;
        bool open = false;
        bool closing = false; // refused or broken: answers already given go out, nothing more is read
        bool watchesWrite = false; // only while the socket is full
        std::chrono::steady_clock::time_point openBy; // closed if not open by then
    };

    // What the reader does after one line.
    enum class Step { Next, Close };

    // The I/O thread's loop; everything from here down runs on it while it runs.
    void serve(RequestHandler handler);
    // False when the system is out of descriptors or memory for another peer.
    bool acceptPeers();
    // Room for one more peer: true when there is, perhaps made by ending one not yet open.
    bool makeRoom();
    // Ends the peers whose opening time is up; the time left until the next one's, or -1.
    int endLatePeers();
    void remove(size_t index);
    // False when the conversation has ended: the caller then ends it.
    bool readFrom(Peer &peer, const RequestHandler &handler);
    Step handleLine(Peer &peer, QByteArrayView line, const RequestHandler &handler);
    void answerRequest(Peer &peer, const ConversationWire::Request &request, const RequestHandler &handler);
    // False when the peer is gone, let too much pile up, or was closing and is done.
    bool flush(Peer &peer);
    // Closes the peer's socket; `emitNow` on the owner's thread, else the signal is queued.
    void end(Peer &peer, bool emitNow);
    std::optional<QString> servedTopic(const QString &topic) const;

    QString m_service;
    QStringList m_topics;
    RequestHandler m_handler;
    QString m_error;
    QString m_path;
    int m_listenFd = -1;
    int m_wakeFd = -1; // written by close() to stop the I/O thread
    std::thread m_io;
    std::vector<std::unique_ptr<Peer>> m_peers;
    bool m_watchChanged = true;
    std::atomic<int> m_openCount { 0 };
};
