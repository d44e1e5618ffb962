#pragma once

#include "bridge/TabReport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

class ConversationServer;
class QTimer;

// The browser's side of the conversation: serves topic "WWW_GetWindowInfo" on the browser's
// service with the last reported tab. While another bridge holds the service it waits and
// takes over as soon as that one has gone.
class WindowInfoService : public QObject
{
    Q_OBJECT

public:
    static constexpr int TakeoverPollMs = 500;

    explicit WindowInfoService(const QString &service, QObject *parent = nullptr);
    ~WindowInfoService() override;

    // Listens now, or keeps trying every TakeoverPollMs.
    void start();
    // Ends every conversation, removes the socket and stops trying.
    void stop();
    bool isServing() const;

    void setReport(const TabReport &report);

    // The answer to one request: item "-1" of our topic once a tab was reported (`reply`,
    // the last report's windowInfoReply()), else NO.
    static std::optional<QByteArray> answer(const std::optional<QByteArray> &reply, const QString &topic,
                                            const QString &item);

signals:
    void servingStarted();
    // Another bridge holds the service, or the folder cannot be used; said once per reason.
    void waiting(const QString &reason);

private:
    void tryListen();

    QString m_service;
    ConversationServer *m_server = nullptr;
    QTimer *m_retry = nullptr;
    // Set here, read by the server's handler on its I/O thread.
    std::mutex m_replyMutex;
    std::optional<QByteArray> m_reply;
    QString m_lastReason;
};
