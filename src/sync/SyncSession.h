#pragma once

#include "sync/HybridClock.h"
#include "sync/SyncState.h"
#include "sync/SyncStateStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class SqliteDatabase;
class SyncJournalWriter;
class SyncTableRows;

// One computer's side of syncing the link table through a folder, on a connection of its own
// to the table's file; no event loop or screen. Each run() takes, in one transaction, what
// changed in the table since the last run (journalled as this computer's changes) and what is
// new in the other computers' files, and leaves the table as SyncState says: every table row
// stands for one group of rows of the same link. A run that fails leaves the table, the sync's
// own tables and the marks as they were.
class SyncSession
{
    Q_DECLARE_TR_FUNCTIONS(SyncSession)

public:
    struct Report
    {
        bool reachable = true;     // false: the folder could not be used; nothing was done
        bool tableChanged = false; // the table's rows differ from before the run
        int localChanges = 0;      // entries journalled for this computer
        int remoteChanges = 0;     // entries of other computers that changed the state
        QStringList problems;      // damaged files skipped, a journal that could not be written
    };

    // `wall`: the clock's wall clock, the system's by default. Opening the file fails as the
    // table's own opening does (AppError).
    SyncSession(const QString &databasePath, const QString &folder, const QString &computer,
                HybridClock::WallClock wall = {});
    ~SyncSession();

    Report run();

    // The journal size past which it is compacted into a snapshot after a run.
    void setCompactAfterBytes(qint64 bytes) { m_compactAfter = bytes; }

    // Whether the folder is there for reading and writing now.
    bool folderReachable() const;
    QString folder() const { return m_folder; }
    const SyncState &state() const { return m_state; }

private:
    void load();
    QList<SyncEntry> localChanges(const QHash<qlonglong, SyncFields> &rows, const QList<qlonglong> &ids);
    bool reconcile(SyncTableRows &table, QHash<qlonglong, SyncFields> &rows, const QList<qlonglong> &ids);

    std::unique_ptr<SqliteDatabase> m_db;
    QString m_folder;
    QString m_computer;
    HybridClock m_clock;
    std::unique_ptr<SyncJournalWriter> m_journal;
    SyncState m_state;
    QHash<QString, qlonglong> m_rowOf;   // sync id -> the table row standing for it
    QHash<QString, SyncFileMark> m_marks;
    QSet<QString> m_dirty;               // sync ids whose row in SyncRows is to be written
    qint64 m_compactAfter;
};
