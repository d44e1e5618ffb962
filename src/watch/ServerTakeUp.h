#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <optional>

// When a browser side may be taken up again: while a side waits, the conversation folder is
// watched (at no cost while nothing changes there), and a socket so new that its server may
// still be between its bind and listen is looked at again after a short pause rather than left
// for the next change in the folder. It tells a socket file apart from one that replaced it.
class ServerTakeUp : public QObject
{
    Q_OBJECT

public:
    // A socket file, told apart from one that replaced it.
    struct SocketFile
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedMs = 0; // its status change time, ms since the epoch
        bool operator==(const SocketFile &other) const = default;
    };

    explicit ServerTakeUp(QObject *parent = nullptr);

    // The socket file a service's server listens on, if there is one; throws AppError for an
    // unsafe conversation folder.
    static std::optional<SocketFile> socketFile(const QString &service);

    // Watches the folder while some side waits.
    void setWaiting(bool waiting);
    // A socket that nobody answered on: looked at again soon while it is this new.
    void retryIfFresh(const SocketFile &file);

signals:
    // Something in the folder may have changed: the waiting sides look again.
    void lookAgain();

private:
    QFileSystemWatcher m_folderWatch;
    bool m_retryQueued = false;
};
