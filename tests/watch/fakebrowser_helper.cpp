#include "fakebrowser_helper.h"

#include <QMetaObject>

FakeBrowser::FakeBrowser(const QString &service)
    : m_service(service)
{
    m_context.moveToThread(&m_thread);
    m_thread.start();
}

FakeBrowser::~FakeBrowser()
{
    stop();
    m_thread.quit();
    m_thread.wait();
}

bool FakeBrowser::start()
{
    bool listening = false;
    QMetaObject::invokeMethod(
        &m_context,
        [this, &listening] {
            m_server = new DdeServer(m_service, {QStringLiteral("WWW_GetWindowInfo")});
            m_server->setRequestHandler([this](const QString &, const QString &item) -> std::optional<QByteArray> {
                ++m_requests;
                QMutexLocker lock(&m_mutex);
                if (item != QLatin1String("-1") || m_reply.isEmpty())
                    return std::nullopt;
                return m_reply;
            });
            listening = m_server->listen();
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

void FakeBrowser::stop()
{
    if (m_server == nullptr)
        return;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            m_server->close();
            delete m_server;
            m_server = nullptr;
        },
        Qt::BlockingQueuedConnection);
}

void FakeBrowser::setPage(const QString &address, const QString &title)
{
    QMutexLocker lock(&m_mutex);
    m_reply = QStringLiteral("\"%1\",\"%2\"").arg(address, title).toUtf8();
}
