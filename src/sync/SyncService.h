#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class SyncSession;

// Syncing while the program runs: a SyncSession run at runNow() (the first at start), shortly
// after the folder or one of its files changes, and shortly after a change of the table here
// (told by localChanged(), or seen in its file when another program writes it); while the folder cannot
// be reached, syncing pauses and the folder is looked at now and then until it is back. Every
// outcome is told as one line of status, and logged.
class SyncService : public QObject
{
    Q_OBJECT

public:
    // Changes in a burst (a sync tool bringing several files, a user's quick edits) are taken
    // in one run this long after the first.
    static constexpr int DebounceMs = 300;
    // How often an unreachable folder is looked at.
    static constexpr int PausedRetryMs = 5000;

    // Throws AppError when the table's file cannot be opened for syncing.
    SyncService(const QString &databasePath, const QString &folder, const QString &computer,
                QObject *parent = nullptr);
    ~SyncService() override;

    QString status() const { return m_status; }
    // When a change from another computer last came in; invalid when none did in this run.
    QDateTime lastRemoteChange() const { return m_lastRemote; }
    bool paused() const { return m_paused; }

    // The table here or the folder changed: a run follows after the debounce.
    void localChanged();
    // Runs now, outside the debounce.
    void runNow();

signals:
    // The table's rows were changed by changes from elsewhere; the table, the cache and the
    // lists must read them again.
    void tableChanged();
    void statusChanged(const QString &status);

private:
    void watchFiles();
    void setStatus(const QString &status);

    std::unique_ptr<SyncSession> m_session;
    QFileSystemWatcher m_watcher;
    QString m_databasePath;
    QTimer m_debounce;
    QTimer m_retry;
    QString m_status;
    QDateTime m_lastRemote;
    bool m_paused = false;
};
