/*
 * Passes messages between a browser extension and the parts that act on them. What the reader
 * delivers is either an add request, which goes to the launcher, or a tab report, which goes to
 * the window-info service. That service's state changes and the result of an add request return
 * through the channel as small JSON objects. The reader's end of input leads to shutdown(), which
 * stops the service and announces the end once.
 */
#include "bridge/BridgeHost.h"

#include "bridge/AddRequest.h"
#include "bridge/NativeChannelWriter.h"
#include "bridge/NativeMessageReader.h"
#include "bridge/PurlnoteLauncher.h"
#include "bridge/TabReport.h"
#include "bridge/WindowInfoService.h"

#include <QJsonDocument>
#include <QCoreApplication>
#include <QJsonObject>

#include <cstdio>

namespace {
// Diagnostics go to stderr, which the browser shows in its log; stdout is the browser's channel.
void diagnose(const QString &text)
{
    std::fprintf(stderr, "purlnote-bridge: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}
} // namespace

BridgeHost::BridgeHost(const QString &service, int inputFd, std::unique_ptr<NativeChannelWriter> channel,
                       QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_channel(std::move(channel))
    , m_reader(new NativeMessageReader(inputFd, this))
    , m_windowInfo(new WindowInfoService(service, this))
{
    connect(m_reader, &NativeMessageReader::messageReceived, this, &BridgeHost::handleMessage);
    connect(m_reader, &NativeMessageReader::messageDropped, this,
            [] { diagnose(QStringLiteral("dropped a message over the size limit")); });
    connect(m_reader, &NativeMessageReader::finished, this, &BridgeHost::shutdown);
    connect(m_windowInfo, &WindowInfoService::servingStarted, this, [this] {
        diagnose(QStringLiteral("serving %1").arg(m_service));
        tellExtension(QStringLiteral("serving"));
    });
    connect(m_windowInfo, &WindowInfoService::waiting, this, [this](const QString &reason) {
        diagnose(QStringLiteral("waiting for %1: %2").arg(m_service, reason));
        tellExtension(QStringLiteral("waiting"), reason);
    });
}

// Defined here because destroying the unique_ptr needs the full NativeChannelWriter, which the
// header only declares.
BridgeHost::~BridgeHost() = default;

void BridgeHost::start()
{
    m_windowInfo->start();
}

void BridgeHost::shutdown()
{
    // The end of input and a direct call can both lead here. The flag is set before anything is
    // stopped or emitted, so a second or nested call does nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_windowInfo->stop();
    emit finished();
}

void BridgeHost::handleMessage(const QByteArray &message)
{
    // Add requests are picked out first, since everything after this test is taken for a tab
    // report. A message that is not a valid report is logged and dropped without touching the
    // service.
    if (AddRequest::isAddMessage(message)) {
        handleAdd(message);
        return;
    }
    const std::optional<TabReport> report = TabReport::fromJson(message);
    if (!report) {
        diagnose(QStringLiteral("ignored a message that is not a JSON object with a text \"url\""
                                " free of control characters"));
        return;
    }
    m_windowInfo->setReport(*report);
}

void BridgeHost::handleAdd(const QByteArray &message)
{
    QString refusal;
    const std::optional<AddRequest> request = AddRequest::fromJson(message, &refusal);
    // Both ways to fail end in `problem`: a refused message brings its refusal text, a failed
    // start the launcher's reason. Empty means that Purlnote was started.
    const std::optional<QString> problem = request
        ? PurlnoteLauncher(QCoreApplication::applicationDirPath()).start(*request)
        : std::optional<QString>(refusal);
    if (problem) {
        diagnose(QStringLiteral("cannot note the page: %1").arg(*problem));
        tellExtension(QStringLiteral("add-failed"), *problem);
        return;
    }
    tellExtension(QStringLiteral("added"));
}

void BridgeHost::tellExtension(const QString &state, const QString &detail)
{
    // A null channel is allowed; the bridge then works without reporting its state.
    if (!m_channel)
        return;
    QJsonObject status{{QStringLiteral("state"), state}, {QStringLiteral("service"), m_service}};
    if (!detail.isEmpty())
        status.insert(QStringLiteral("detail"), detail);
    m_channel->send(QJsonDocument(status).toJson(QJsonDocument::Compact));
}
