#pragma once

#include "ServerThread.h"

#include "platform/ConversationServer.h"

#include <QMutex>

#include <atomic>

// A browser side served from its own thread, since the watcher's requests block the test's.
class FakeBrowser
{
public:
    explicit FakeBrowser(const QString &service);
    ~FakeBrowser();

    bool start();
    void stop();

    // The page the browser shows; the reply is laid out as browsers do.
    void setPage(const QString &address, const QString &title = QStringLiteral("Page"));
    int requestCount() const { return m_requests.load(); }

private:
    QString m_service;
    mutable QMutex m_mutex;
    QByteArray m_reply;
    std::atomic<int> m_requests{0};
    ConversationServer *m_server = nullptr;
    ServerThread m_thread; // last: its end destroys the server before the state it answers from
};
