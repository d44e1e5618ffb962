#pragma once

#include "sync/SyncEntry.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

class SyncState;

// This computer's own files in the sync folder, the only ones it writes: the journal, to which
// each change is appended and synced to disk, and the snapshot that from time to time takes
// its place, so that the journal does not grow without end. Every call gives false with the
// reason in errorString() on failure.
class SyncJournalWriter
{
    Q_DECLARE_TR_FUNCTIONS(SyncJournalWriter)

public:
    // A journal past this size is compacted into a snapshot.
    static constexpr qint64 CompactAfterBytes = 1024 * 1024;

    SyncJournalWriter(const QString &folder, const QString &computer);

    // Makes the journal ready for appending: a line left unfinished by a writer that was
    // stopped is cut off. A journal missing or not ours is begun anew through compact().
    bool prepare(const SyncState &state);
    bool append(const QList<SyncEntry> &entries);
    // Writes every entry of `state` (tombstones too) as the snapshot of the next generation,
    // then begins the journal of that generation, each whole or not at all.
    bool compact(const SyncState &state);

    qint64 journalSize() const;
    QString journalPath() const { return m_journal; }
    QString snapshotPath() const { return m_snapshot; }
    QString errorString() const { return m_error; }

private:
    bool fail(const QString &reason);
    qint64 generationOf(const QString &path) const;

    QString m_computer;
    QString m_journal;
    QString m_snapshot;
    qint64 m_generation = 0;
    QString m_error;
};
