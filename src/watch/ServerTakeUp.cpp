/*
 * Turns folder changes and a short timer into one signal, lookAgain, on which waiting sides try
 * again. setWaiting switches the folder watch on and off, while socketFile supplies the change
 * time from which retryIfFresh decides whether to queue a look. That timer runs whether or not the
 * folder is watched.
 */
#include "watch/ServerTakeUp.h"

#include "platform/AppError.h"
#include "platform/ConversationFolder.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <sys/stat.h>

namespace {

constexpr qint64 ListenGraceMs = 1000;
constexpr int ListenRetryMs = 20;

} // namespace

ServerTakeUp::ServerTakeUp(QObject *parent)
    : QObject(parent)
    , m_folderWatch(this)
{
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, &ServerTakeUp::lookAgain);
}

std::optional<ServerTakeUp::SocketFile> ServerTakeUp::socketFile(const QString &service)
{
    const QString path = ConversationFolder::socketPath(service);
    struct stat status {};
    // lstat does not follow symbolic links, so a link to a socket yields nothing.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return std::nullopt;
    return SocketFile{quint64(status.st_dev), quint64(status.st_ino),
                      qint64(status.st_ctim.tv_sec) * 1000 + status.st_ctim.tv_nsec / 1000000};
}

void ServerTakeUp::setWaiting(bool waiting)
{
    if (!waiting) {
        if (!m_folderWatch.directories().isEmpty())
            m_folderWatch.removePaths(m_folderWatch.directories());
        return;
    }
    if (!m_folderWatch.directories().isEmpty())
        return;
    try {
        m_folderWatch.addPath(ConversationFolder::path());
    } catch (const AppError &) {
        // An unsafe folder: no server there is taken up, as none could be opened.
    }
}

void ServerTakeUp::retryIfFresh(const SocketFile &file)
{
    // A socket changed 400 ms ago is retried, one changed 1000 ms ago is not.
    if (QDateTime::currentMSecsSinceEpoch() - file.changedMs >= ListenGraceMs || m_retryQueued)
        return;
    m_retryQueued = true;
    QTimer::singleShot(ListenRetryMs, this, [this] {
        // Cleared before the signal, so a slot that calls retryIfFresh can queue another look.
        m_retryQueued = false;
        emit lookAgain();
    });
}
