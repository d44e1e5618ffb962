/*
 * Answers browser requests with one settable page from a server living on m_thread. The test's
 * thread changes the reply while the handler reads it, so both take m_mutex.
 */
#include "fakebrowser_helper.h"

#include "watch/BrowserSide.h"

FakeBrowser::FakeBrowser(const QString &service)
    : m_service(service)
{
}

FakeBrowser::~FakeBrowser()
{
    stop();
}

bool FakeBrowser::start()
{
    m_server = m_thread.make<ConversationServer>(m_service, QStringList{QLatin1String(BrowserTopic)});
    bool listening = false;
    m_thread.run([this, &listening] {
        m_server->setRequestHandler([this](const QString &, const QString &item) -> std::optional<QByteArray> {
            // Counted before the item is checked, so refused requests count too.
            ++m_requests;
            QMutexLocker lock(&m_mutex);
            if (item != QLatin1String(BrowserItem) || m_reply.isEmpty())
                return std::nullopt;
            return m_reply;
        });
        listening = m_server->listen();
    });
    return listening;
}

void FakeBrowser::stop()
{
    if (m_server == nullptr)
        return;
    m_thread.run([this] { m_server->close(); });
    m_thread.destroy(m_server);
    m_server = nullptr;
}

void FakeBrowser::setPage(const QString &address, const QString &title)
{
    QMutexLocker lock(&m_mutex);
    // Both values go in with one arg call, so a "%2" within the address is left alone.
    m_reply = QStringLiteral("\"%1\",\"%2\"").arg(address, title).toUtf8();
}
