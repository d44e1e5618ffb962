#pragma once

#include <QObject>
#include <QString>

#include <memory>

class NativeChannelWriter;
class NativeMessageReader;
class WindowInfoService;

// One browser's bridge: reads the extension's reports and add requests from `inputFd`, serves
// the reports on the browser's service, hands the add requests to Purlnote, and tells the
// extension how that goes through `channel`. Ends when the browser closes the input.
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
    // Starts `purlnote --add` for the page; the extension hears "added" or "add-failed" and why.
    void handleAdd(const QByteArray &message);
    void tellExtension(const QString &state, const QString &detail = QString());

    QString m_service;
    std::unique_ptr<NativeChannelWriter> m_channel;
    NativeMessageReader *m_reader = nullptr;
    WindowInfoService *m_windowInfo = nullptr;
    bool m_finished = false;
};
