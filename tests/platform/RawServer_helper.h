#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

// A scripted stand-in for a server that breaks the protocol: it opens every conversation and
// answers each request with the same bytes, "{id}" and "{next}" standing for the request's
// id and the one after it; optionally it closes the conversation right after answering.
class RawServer : public QObject
{
    Q_OBJECT

public:
    RawServer(const QString &path, const QByteArray &answer, bool closeAfterAnswer);

    bool isListening() const { return m_server.isListening(); }

private:
    void accept();
    void answer(QLocalSocket *socket);

    QLocalServer m_server;
    QByteArray m_answer;
    bool m_closeAfterAnswer;
};
