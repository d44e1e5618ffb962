/*
 * Ties the table's changes to a sync service that exists only while a folder is set. Local row
 * changes are passed to the service, and when it reports that the table changed, the program is
 * made to read the file again. start() begins with stop(), so one service runs at a time.
 */
#include "app/SyncFollower.h"

#include "platform/AppError.h"
#include "store/LinkChanges.h"
#include "sync/SyncService.h"

SyncFollower::SyncFollower(LinkChanges &changes, QObject *parent)
    : QObject(parent)
    , m_changes(changes)
{
    connect(&changes, &LinkChanges::rowInserted, this, &SyncFollower::changedHere);
    connect(&changes, &LinkChanges::rowChanged, this, &SyncFollower::changedHere);
    connect(&changes, &LinkChanges::rowRemoved, this, &SyncFollower::changedHere);
    // A fileChanged raised by our own followFile below comes from the sync itself; reporting it as
    // a local change would send the sync round again.
    connect(&changes, &LinkChanges::fileChanged, this, [this] {
        if (!m_following)
            changedHere();
    });
}

SyncFollower::~SyncFollower() = default;

void SyncFollower::changedHere()
{
    if (m_service)
        m_service->localChanged();
}

void SyncFollower::start(const QString &databasePath, const QString &folder, const QString &computer)
{
    stop();
    if (folder.isEmpty())
        return;
    try {
        // If the constructor throws, m_service stays null from stop(), so later changes are
        // ignored and the status shows the reason.
        m_service = new SyncService(databasePath, folder, computer, this);
    } catch (const AppError &error) {
        setStatus(error.message());
        return;
    }
    connect(m_service, &SyncService::statusChanged, this, &SyncFollower::setStatus);
    connect(m_service, &SyncService::tableChanged, this, [this] {
        m_following = true;
        m_changes.followFile();
        m_following = false;
    });
    // The signal tells only of later changes, so the present status is fetched once by hand.
    setStatus(m_service->status());
    m_service->runNow();
}

void SyncFollower::stop()
{
    delete m_service;
    m_service = nullptr;
    setStatus(QString());
}

void SyncFollower::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}
