/*
 * Answers local-socket clients with canned bytes. Each pending connection gets a readyRead handler
 * that takes whole lines, replies "OK" to a CONNECT line and sends the filled-in answer for any
 * other line.
 */
#include "RawServer_helper.h"

#include <QLocalSocket>

RawServer::RawServer(const QString &path, const QByteArray &answer, bool closeAfterAnswer)
    : m_answer(answer)
    , m_closeAfterAnswer(closeAfterAnswer)
{
    connect(&m_server, &QLocalServer::newConnection, this, &RawServer::accept);
    // A socket file left at this path would make listen() fail.
    QLocalServer::removeServer(path);
    m_server.listen(path);
}

void RawServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RawServer::answer(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line.startsWith("CONNECT ")) {
            socket->write("OK\n");
            continue;
        }
        // A line without a second word gives id 0, since value(1) is empty then.
        const quint64 id = line.split(' ').value(1).toULongLong();
        QByteArray reply = m_answer;
        // For id 5, "DATA {next} 1" goes out as "DATA 6 1".
        reply.replace("{id}", QByteArray::number(id)).replace("{next}", QByteArray::number(id + 1));
        socket->write(reply);
        if (m_closeAfterAnswer) {
            socket->disconnectFromServer();
            return;
        }
    }
}
