#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <thread>

// A browser side that speaks the conversation protocol byte by byte on a plain socket of its
// own thread, and records every request as it sees it: so a test can tell what each server
// was asked, in which order, and whether a request came before the answer to the one before.
class ScriptedBrowser
{
public:
    enum class Mode { Answer, No, Silent };

    struct Request
    {
        quint64 id = 0;
        QByteArray item;
        // More bytes were already waiting when this request had been read and held a moment:
        // the client sent its next request before this answer.
        bool nextSentEarly = false;
    };

    // In the reply, "{id}" stands for the id of the request it answers, so a test can tell
    // which request an effect came from.
    ScriptedBrowser(const QString &service, Mode mode, const QByteArray &reply = {});
    ~ScriptedBrowser();
    ScriptedBrowser(const ScriptedBrowser &) = delete;
    ScriptedBrowser &operator=(const ScriptedBrowser &) = delete;

    bool start();
    QList<Request> requests() const;
    // Each answer goes out this long after its request was read (set before start()).
    void setAnswerDelay(int ms) { m_answerDelayMs = ms; }

private:
    void serve();
    void converse(int fd);

    QString m_service;
    Mode m_mode;
    QByteArray m_reply;
    int m_answerDelayMs = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex;
    QList<Request> m_requests;
    std::thread m_thread;
};
