#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class LinkChanges;
class SyncService;

// Syncing as the running program does it: the table's changes here (the link windows', an
// import's, another program's) go to the sync after its debounce; changes from elsewhere are
// read into the table, the cache and the lists through LinkChanges::followFile, whose
// fileChanged the sync then does not take for a change of this computer's.
class SyncFollower : public QObject
{
    Q_OBJECT

public:
    explicit SyncFollower(LinkChanges &changes, QObject *parent = nullptr);
    ~SyncFollower() override;

    // Syncs the table's file through `folder` from now on (empty: stops). A file that cannot be
    // opened for syncing is told as the status.
    void start(const QString &databasePath, const QString &folder, const QString &computer);
    void stop();
    bool running() const { return m_service != nullptr; }
    QString status() const { return m_status; }

signals:
    // Empty when syncing is off.
    void statusChanged(const QString &status);

private:
    void setStatus(const QString &status);
    void changedHere();

    LinkChanges &m_changes;
    SyncService *m_service = nullptr;
    QString m_status;
    bool m_following = false;
};
