#pragma once

// A tiny HTTP server on 127.0.0.1 for the browser tests and the bridge benchmark. Its pages
// move on only when told: each page, once loaded, asks "/next/<its path>" and the server holds
// that request until releaseNext() gives the page its next step:
//   an address           go there
//   "title:<text>"       change the page's own title
//   "open:<address>"     open the address in a new tab
//   "close"              close the page's tab (only for a tab a page opened)
// Header only, so the benchmark can use it too.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>


class PageServer
{
public:
    // Longest request head read before the connection is dropped.
    static constexpr qsizetype MaxRequestBytes = 16 * 1024;

    PageServer()
    {
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    ~PageServer()
    {
        // The sockets outlive this object's other members while the server is destroyed.
        const QList<QTcpSocket *> sockets = m_server.findChildren<QTcpSocket *>();
        for (QTcpSocket *socket : sockets)
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
    }

    PageServer(const PageServer &) = delete;
    PageServer &operator=(const PageServer &) = delete;

    bool listen() { return m_server.listen(QHostAddress::LocalHost); }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    void addPage(const QString &path, const QString &title) { m_titles.insert(path, title); }

    // Gives the page at `path` its next step: answers its held request, or the next one to come.
    void releaseNext(const QString &path, const QString &step)
    {
        bool answered = false;
        const QList<QPointer<QTcpSocket>> held = m_held.take(path);
        for (const QPointer<QTcpSocket> &socket : held) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                respond(socket, "200 OK", "text/plain; charset=utf-8", step.toUtf8());
                answered = true;
            }
        }
        if (!answered)
            m_queued[path].append(step);
    }

    // The server's clock: nanoseconds since it was made.
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    // When the page at `path` was first sent, and when it first reported its load event; -1 if not yet.
    qint64 servedAtNs(const QString &path) const { return m_servedAt.value(path, -1); }
    qint64 loadedAtNs(const QString &path) const { return m_loadedAt.value(path, -1); }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                m_heads.remove(socket);
                socket->deleteLater();
            });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &head = m_heads[socket];
        head += socket->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() > MaxRequestBytes)
                socket->abort();
            return;
        }
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        m_heads.remove(socket);
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (requestLine.size() != 3 || requestLine.at(0) != "GET") {
            respond(socket, "405 Method Not Allowed", "text/plain", QByteArray());
            return;
        }
        handle(socket, QUrl(QString::fromLatin1(requestLine.at(1))).path());
    }

    void handle(QTcpSocket *socket, const QString &path)
    {
        static const QString nextPrefix = QStringLiteral("/next");
        static const QString loadedPrefix = QStringLiteral("/loaded");
        if (path.startsWith(nextPrefix + QLatin1Char('/'))) {
            const QString page = path.mid(nextPrefix.size());
            QStringList &queued = m_queued[page];
            if (!queued.isEmpty())
                respond(socket, "200 OK", "text/plain; charset=utf-8", queued.takeFirst().toUtf8());
            else
                m_held[page].append(socket);
            return;
        }
        if (path.startsWith(loadedPrefix + QLatin1Char('/'))) {
            const QString page = path.mid(loadedPrefix.size());
            if (!m_loadedAt.contains(page))
                m_loadedAt.insert(page, nowNs());
            respond(socket, "204 No Content", "text/plain", QByteArray());
            return;
        }
        const auto page = m_titles.constFind(path);
        if (page == m_titles.constEnd()) {
            respond(socket, "404 Not Found", "text/plain", QByteArray());
            return;
        }
        if (!m_servedAt.contains(path))
            m_servedAt.insert(path, nowNs());
        respond(socket, "200 OK", "text/html; charset=utf-8", html(*page));
    }

    static QByteArray html(const QString &title)
    {
        const QByteArray escaped = title.toHtmlEscaped().toUtf8();
        return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escaped + "</title></head><body><p>"
            + escaped
            + "</p><script>\n"
              "function next() {\n"
              "  fetch('/next' + location.pathname, {cache: 'no-store'}).then(r => r.text()).then(step => {\n"
              "    if (step.startsWith('title:')) { document.title = step.slice(6); next(); }\n"
              "    else if (step.startsWith('open:')) { window.open(step.slice(5), '_blank'); next(); }\n"
              "    else if (step === 'close') window.close();\n"
              "    else location.href = step;\n"
              "  }).catch(() => {});\n"
              "}\n"
              "addEventListener('load', () => {\n"
              "  fetch('/loaded' + location.pathname, {cache: 'no-store'}).catch(() => {});\n"
              "  next();\n"
              "});\n"
              "</script></body></html>\n";
    }

    static void respond(QTcpSocket *socket, const QByteArray &status, const QByteArray &type, const QByteArray &body)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
                      + QByteArray::number(body.size())
                      + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QHash<QString, QString> m_titles;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
    QHash<QString, QStringList> m_queued;
    QHash<QString, qint64> m_servedAt;
    QHash<QString, qint64> m_loadedAt;
};
