/*
 * Decides when a SyncSession runs and turns its report into a status text and signals. A change to
 * a watched file starts a short wait in localChanged(), which ends in runNow(); that renews the
 * watches and runs the session. While the folder cannot be reached, m_paused is set and m_retry
 * looks for it until a run succeeds in reaching it. The constructor sets no watches, so the first
 * runNow() has to be started from outside.
 */
#include "sync/SyncService.h"

#include "platform/AppError.h"
#include "sync/SyncJournalFormat.h"
#include "sync/SyncSession.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(syncLog, "purlnote.sync")

} // namespace

SyncService::SyncService(const QString &databasePath, const QString &folder, const QString &computer,
                         QObject *parent)
    : QObject(parent)
    , m_session(std::make_unique<SyncSession>(databasePath, folder, computer))
    , m_databasePath(databasePath)
{
    // One shot: a burst of changes ends in a single run.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(DebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &SyncService::runNow);
    m_retry.setInterval(PausedRetryMs);
    // The folder is looked for first, so that no run is made while it is still away.
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_session->folderReachable())
            runNow();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &SyncService::localChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SyncService::localChanged);
    setStatus(tr("Sync: starting with %1").arg(QDir::toNativeSeparators(folder)));
}

// Defined here, where SyncSession is a complete type, as std::unique_ptr needs to delete it.
SyncService::~SyncService() = default;

void SyncService::localChanged()
{
    // Not put off again by later changes, so that a file touched all the time still syncs.
    if (!m_debounce.isActive())
        m_debounce.start();
}

void SyncService::watchFiles()
{
    const QDir dir(m_session->folder());
    if (!m_watcher.directories().contains(dir.absolutePath()))
        m_watcher.addPath(dir.absolutePath());
    // Appends to a file in place change no folder entry; a file replaced by renaming needs its
    // watch again.
    QStringList files;
    // A commit reaches the write-ahead log first, and the file itself at the checkpoint.
    for (const QString &path : {m_databasePath, m_databasePath + QStringLiteral("-wal")}) {
        // The log can be absent, and a path that does not exist cannot be watched.
        if (QFileInfo::exists(path))
            files << path;
    }
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (!SyncJournalFormat::computerOf(name).isEmpty())
            files << dir.filePath(name);
    }
    // Qt warns about an empty list, hence the checks around both calls.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!files.isEmpty())
        m_watcher.addPaths(files);
}

void SyncService::runNow()
{
    // This run covers the changes that a pending one was waiting for.
    m_debounce.stop();
    // Watched before the run reads the folder: a file that comes meanwhile is seen next time.
    if (m_session->folderReachable())
        watchFiles();
    SyncSession::Report report;
    // An error thrown becomes a problem of the report, which both branches below write to the log.
    try {
        report = m_session->run();
    } catch (const AppError &error) {
        report.problems << error.message();
    }
    if (!report.reachable) {
        // Only the step into the pause starts the timer and logs it; starting it again on every
        // failed run would put off the next look.
        if (!m_paused) {
            m_paused = true;
            m_retry.start();
            qCWarning(syncLog, "paused: %s cannot be reached", qUtf8Printable(m_session->folder()));
        }
        for (const QString &problem : std::as_const(report.problems))
            qCWarning(syncLog, "%s", qUtf8Printable(problem));
        setStatus(tr("Sync paused: the folder %1 cannot be reached; changes here are kept and sent when it is back")
                      .arg(QDir::toNativeSeparators(m_session->folder())));
        return;
    }
    if (m_paused) {
        m_paused = false;
        m_retry.stop();
        qCInfo(syncLog, "resumed: %s", qUtf8Printable(m_session->folder()));
    }
    // The time at which this run took the changes in, not the clock of the changes themselves.
    if (report.remoteChanges > 0)
        m_lastRemote = QDateTime::currentDateTime();
    if (report.tableChanged)
        emit tableChanged();
    for (const QString &problem : std::as_const(report.problems))
        qCWarning(syncLog, "%s", qUtf8Printable(problem));
    // A problem goes before the time of the last change. The status has room for the first one
    // only; the log holds them all.
    if (!report.problems.isEmpty()) {
        setStatus(tr("Sync: %1").arg(report.problems.first()));
    } else if (m_lastRemote.isValid()) {
        setStatus(tr("Last change from another computer: %1")
                      .arg(QLocale().toString(m_lastRemote, QLocale::ShortFormat)));
    } else {
        setStatus(tr("Sync on: no change from another computer yet"));
    }
}

// Runs that end with the same text emit nothing, so receivers hear only of real changes.
void SyncService::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}
