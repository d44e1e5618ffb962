#pragma once

#include <QByteArray>

// Writes native-messaging frames to the browser. Only whole, valid frames may reach that
// channel, so the process's own stdout is pointed at stderr and the channel kept apart.
class NativeChannelWriter
{
public:
    explicit NativeChannelWriter(int fd);
    ~NativeChannelWriter();
    NativeChannelWriter(const NativeChannelWriter &) = delete;
    NativeChannelWriter &operator=(const NativeChannelWriter &) = delete;

    // Moves stdout out of reach of stray prints: gives a private descriptor for the
    // browser's channel and points descriptor 1 at stderr. -1 when that fails.
    static int takeStdout();

    // One frame; false when the channel is gone.
    bool send(const QByteArray &message);

private:
    int m_fd;
};
