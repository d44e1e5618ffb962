#pragma once

// Chromium's DevTools protocol over --remote-debugging-pipe: the browser reads commands on its
// descriptor 3 and writes answers and events on its descriptor 4, each a JSON text ended by a
// zero byte. Enough of it to run script in the extension's service worker.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class DevToolsPipe
{
public:
    DevToolsPipe()
    {
        m_ok = ::pipe2(m_commands, O_CLOEXEC) == 0 && ::pipe2(m_answers, O_CLOEXEC) == 0;
    }
    ~DevToolsPipe()
    {
        for (int fd : {m_commands[0], m_commands[1], m_answers[0], m_answers[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    DevToolsPipe(const DevToolsPipe &) = delete;
    DevToolsPipe &operator=(const DevToolsPipe &) = delete;

    bool isValid() const { return m_ok; }
    int browserReads() const { return m_commands[0]; }
    int browserWrites() const { return m_answers[1]; }

    // Once the browser has its copies: our own would keep the pipes open after it ends.
    void closeBrowserEnds()
    {
        ::close(m_commands[0]);
        ::close(m_answers[1]);
        m_commands[0] = m_answers[1] = -1;
    }

    // The result of one command, or an object with "error" (also on time-out).
    QJsonObject call(const QString &method, const QJsonObject &params = {}, const QString &session = {},
                     int waitMs = 30000)
    {
        const int id = ++m_lastId;
        QJsonObject command{{"id", id}, {"method", method}, {"params", params}};
        if (!session.isEmpty())
            command.insert("sessionId", session);
        QByteArray bytes = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\0';
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::write(m_commands[1], bytes.constData() + sent, size_t(bytes.size() - sent));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return failure(QStringLiteral("cannot write to the browser"));
            sent += n;
        }
        QDeadlineTimer deadline(waitMs);
        for (;;) {
            qsizetype end;
            while ((end = m_received.indexOf('\0')) >= 0) {
                const QJsonObject message = QJsonDocument::fromJson(m_received.left(end)).object();
                m_received.remove(0, end + 1);
                if (message.value("id").toInt() != id)
                    continue; // an event, or the answer to something else
                if (message.contains("error"))
                    return message;
                return message.value("result").toObject();
            }
            pollfd entry{m_answers[0], POLLIN, 0};
            if (deadline.hasExpired() || ::poll(&entry, 1, int(qMax<qint64>(1, deadline.remainingTime()))) < 0)
                return failure(QStringLiteral("no answer to %1").arg(method));
            if (!(entry.revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[65536];
            const ssize_t got = ::read(m_answers[0], buffer, sizeof buffer);
            if (got <= 0)
                return failure(QStringLiteral("the browser closed its pipe"));
            m_received.append(buffer, got);
        }
    }

    // Attaches to the first target of `type` whose address starts with `urlPrefix`: its session, or empty.
    QString attach(const QString &type, const QString &urlPrefix)
    {
        const QJsonArray targets = call(QStringLiteral("Target.getTargets")).value("targetInfos").toArray();
        for (const QJsonValue &target : targets) {
            const QJsonObject info = target.toObject();
            if (info.value("type").toString() != type || !info.value("url").toString().startsWith(urlPrefix))
                continue;
            return call(QStringLiteral("Target.attachToTarget"),
                        {{"targetId", info.value("targetId")}, {"flatten", true}})
                .value("sessionId")
                .toString();
        }
        return {};
    }

    // Runs `expression` (awaited when it is a promise) in the session's page: its value as JSON
    // text, or "<error ...>".
    QString evaluate(const QString &session, const QString &expression)
    {
        const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                        {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
                                        session);
        if (result.contains("error") || result.contains("exceptionDetails"))
            return QStringLiteral("<error %1>").arg(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
        const QJsonValue value = result.value("result").toObject().value("value");
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

private:
    static QJsonObject failure(const QString &why) { return {{"error", QJsonObject{{"message", why}}}}; }

    bool m_ok = false;
    int m_commands[2] = {-1, -1};
    int m_answers[2] = {-1, -1};
    int m_lastId = 0;
    QByteArray m_received;
};
