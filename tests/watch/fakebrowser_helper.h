#pragma once

#include "platform/DdeServer.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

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
    QThread m_thread;
    QObject m_context; // lives on m_thread
    DdeServer *m_server = nullptr;
    mutable QMutex m_mutex;
    QByteArray m_reply;
    std::atomic<int> m_requests{0};
};
