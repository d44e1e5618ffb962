#pragma once

#include "platform/LinkRequest.h"
#include "platform/LockFile.h"

#include <QObject>
#include <QString>

#include <optional>

class LocalRequestServer;

// One running copy per title and user. The first copy holds a file lock named
// "PREVINST:<title>" in the user's runtime folder for as long as it lives (the system drops it
// when the process ends, however it ends) and listens on a local socket beside it; a later
// copy finds the lock taken and asks the first, through the socket, to come forward or to
// note a page. Only peers of the same user are heard.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the lock for `title`. False when another process holds
    // it, or when the lock cannot be made at all.
    bool tryBecomeFirst(const QString &title);

    // After tryBecomeFirst gave false: asks the running copy to come forward. True when it
    // answered; false when no running copy could be reached.
    bool notifyRunningCopy();
    // After tryBecomeFirst gave false: hands `request` to the running copy. True when it
    // took it; false when no running copy could be reached.
    bool sendLinkRequest(const LinkRequest &request);
    // Hands `request` to the copy holding the lock for `title`, without taking the lock or
    // listening, so a core application object is enough: nothing when no copy holds it (this
    // one may become the first), else whether that copy took the request.
    static std::optional<bool> sendToRunningCopy(const QString &title, const LinkRequest &request);

    // The lock file and socket for `title` in `folder`. Titles map to distinct names and never
    // to a path outside `folder`.
    static QString lockPath(const QString &folder, const QString &title);
    static QString socketPath(const QString &folder, const QString &title);

signals:
    // A later copy asked this one to come forward.
    void activationRequested();
    // A later copy asked this one to note a page.
    void linkRequested(const LinkRequest &request);

private:
    bool send(const QByteArray &line);
    // The running copy's answer to a later copy's line; empty for a line that is no request.
    QByteArray answer(const QByteArray &line);

    LockFile m_lock;
    QString m_socketPath;
    LocalRequestServer *m_server = nullptr;
};
