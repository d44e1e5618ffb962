#pragma once

#include "bridge/NativeMessageFramer.h"

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Reads native-messaging frames from a file descriptor (the browser's end of stdin) on the
// event loop and hands each whole message on; the end of input means the browser has gone.
class NativeMessageReader : public QObject
{
    Q_OBJECT

public:
    explicit NativeMessageReader(int fd, QObject *parent = nullptr);
    ~NativeMessageReader() override;

signals:
    void messageReceived(const QByteArray &message);
    void messageDropped();
    void finished();

private:
    void readAvailable();

    int m_fd;
    QSocketNotifier *m_notifier = nullptr;
    NativeMessageFramer m_framer;
};
