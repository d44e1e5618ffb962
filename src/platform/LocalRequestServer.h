#pragma once

#include "platform/SocketFd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

// Listens on a Unix socket file for clients of the same user that each send one line and get
// one answer, on the owner's thread, by the rules of the conversation server: a client has
// ConversationServer::OpeningWaitMs to send its line, at most ConversationServer::MaxPeers are held at once and
// a newcomer beyond them is refused, and a failed accept (no descriptor left) pauses
// accepting for a moment rather than ending the server. It listens until destroyed.
class LocalRequestServer : public QObject
{
public:
    // The answer to a line (without its line end), written before the client is closed;
    // empty: closed unanswered.
    using Handler = std::function<QByteArray(const QByteArray &line)>;

    // Lines longer than `maxLineBytes` (with the line end) are dropped unanswered.
    LocalRequestServer(qsizetype maxLineBytes, Handler handler, QObject *parent = nullptr);
    ~LocalRequestServer() override;

    // Listens at `path`, open to this user only, replacing any file there; false when it cannot.
    bool listen(const QString &path);
    // Clients held now, accepted and not yet answered.
    int clientCount() const { return int(m_clients.size()); }

private:
    struct Client;

    void acceptClients();
    void readFrom(int fd);
    void drop(int fd);

    const qsizetype m_maxLineBytes;
    const Handler m_handler;
    QString m_path;
    SocketFd m_listener;
    QSocketNotifier *m_accepting = nullptr;
    QTimer *m_acceptPause = nullptr;
    std::map<int, std::unique_ptr<Client>> m_clients;  // by descriptor
};
