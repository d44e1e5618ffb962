#pragma once

#include <QObject>
#include <QString>

#include <memory>

class NativeChannelWriter;
class NativeMessageReader;
class WindowInfoService;

// One browser's bridge: reads the extension's reports from `inputFd`, serves them on the
// browser's service and tells the extension how that goes through `channel`. Ends when the
// browser closes the input.
class BridgeHost : public QObject
{
    Q_OBJECT

public:
    BridgeHost(const QString &service, int inputFd, std::unique_ptr<NativeChannelWriter> channel,
               QObject *parent = nullptr);
    ~BridgeHost() override;

    void start();
    // Closes the conversations and the socket; emits finished().
    void shutdown();

signals:
    void finished();

private:
    void handleMessage(const QByteArray &message);
    void tellExtension(const QString &state, const QString &detail = QString());

    QString m_service;
    std::unique_ptr<NativeChannelWriter> m_channel;
    NativeMessageReader *m_reader = nullptr;
    WindowInfoService *m_windowInfo = nullptr;
    bool m_finished = false;
};
