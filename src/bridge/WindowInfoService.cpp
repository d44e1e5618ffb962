/*
 * Answers requests for one item of one topic from bytes prepared in advance, and keeps trying to
 * listen until that succeeds. setReport() stores the finished reply under m_replyMutex; the
 * request handler copies it under the same lock and lets answer() decide between it and nothing.
 * Both start() and the retry timer go through tryListen().
 */
#include "bridge/WindowInfoService.h"

#include "platform/ConversationServer.h"
#include "platform/BrowserServices.h"

#include <QTimer>

WindowInfoService::WindowInfoService(const QString &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_server(new ConversationServer(service, {QString::fromLatin1(BrowserTopic)}, this))
    , m_retry(new QTimer(this))
{
    m_server->setRequestHandler([this](const QString &topic, const QString &item) {
        std::optional<QByteArray> reply;
        {
            // A copy shares the bytes: the lock is held for a reference count, not a copy.
            const std::lock_guard lock(m_replyMutex);
            reply = m_reply;
        }
        return answer(reply, topic, item);
    });
    m_retry->setInterval(TakeoverPollMs);
    connect(m_retry, &QTimer::timeout, this, &WindowInfoService::tryListen);
}

WindowInfoService::~WindowInfoService()
{
    // Members are destroyed before QObject deletes its children, so the server, whose handler
    // reads m_reply, is closed here first.
    stop();
}

void WindowInfoService::start()
{
    tryListen();
}

void WindowInfoService::stop()
{
    m_retry->stop();
    m_server->close();
}

bool WindowInfoService::isServing() const
{
    return m_server->isListening();
}

void WindowInfoService::setReport(const TabReport &report)
{
    // Made once here rather than for each of the watcher's many requests.
    std::optional<QByteArray> reply = report.windowInfoReply();
    // Declared after `reply`, the lock is released first, so the earlier bytes are freed outside
    // it.
    const std::lock_guard lock(m_replyMutex);
    m_reply.swap(reply);
}

std::optional<QByteArray> WindowInfoService::answer(const std::optional<QByteArray> &reply, const QString &topic,
                                                    const QString &item)
{
    if (!reply || topic != QLatin1String(BrowserTopic) || item != QLatin1String(BrowserItem))
        return std::nullopt;
    return reply;
}

void WindowInfoService::tryListen()
{
    if (m_server->listen()) {
        m_retry->stop();
        m_lastReason.clear();
        emit servingStarted();
        return;
    }
    const QString reason = m_server->errorString();
    // Repeated polls with the same reason stay silent; a success clears it, so a later failure is
    // told anew.
    if (reason != m_lastReason) {
        m_lastReason = reason;
        emit waiting(reason);
    }
    if (!m_retry->isActive())
        m_retry->start();
}
