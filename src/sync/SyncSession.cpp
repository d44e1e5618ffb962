/*
 * Brings the link table and the shared folder to one state, a pass per run(). The table is
 * compared with what m_state says it should hold, which gives this computer's entries; these and
 * the entries read from the folder go into m_state, and reconcile() then makes the table match it.
 * m_rowOf ties sync ids to table rows, and m_dirty gathers the ids whose stored row has to be
 * written. These members change while the transaction is still open, so a failure in it is
 * followed by load(), which fills them again from the stored tables.
 */
#include "sync/SyncSession.h"

#include "platform/AppError.h"
#include "store/DatabaseError.h"
#include "store/SqliteDatabase.h"
#include "sync/SyncFolderReader.h"
#include "sync/SyncJournalWriter.h"
#include "sync/SyncTableRows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

// How long a write in progress by another program is waited for.
constexpr char BusyTimeoutStatement[] = "PRAGMA busy_timeout = 10000";

// Thrown through the transaction when this computer's journal cannot be written, so that
// nothing it should have held is stored.
struct JournalFailed
{
    QString reason;
};

} // namespace

SyncSession::SyncSession(const QString &databasePath, const QString &folder, const QString &computer,
                         HybridClock::WallClock wall)
    : m_folder(folder)
    , m_computer(computer)
    , m_clock(std::move(wall))
    , m_journal(std::make_unique<SyncJournalWriter>(folder, computer))
    , m_compactAfter(SyncJournalWriter::CompactAfterBytes)
{
    try {
        m_db = std::make_unique<SqliteDatabase>(databasePath, SqliteDatabase::OpenMode::ExistingFile);
        // Set first, so that the wait covers the statements that follow on this connection.
        m_db->exec(BusyTimeoutStatement);
        m_db->useWriteAheadLog();
        SyncStateStore(*m_db).create();
        load();
    } catch (const DatabaseError &error) {
        throw AppError(tr("Cannot open the link table %1 for syncing: %2").arg(databasePath, error.message()));
    }
}

// Defined here because the header only declares SqliteDatabase and SyncJournalWriter, and
// unique_ptr needs the whole type to delete them.
SyncSession::~SyncSession() = default;

// Empties the members before filling them, as the store only adds to what it is given. The clock
// is shown the latest stored entry before it is asked for another tick.
void SyncSession::load()
{
    m_state = {};
    m_rowOf.clear();
    m_marks.clear();
    m_dirty.clear();
    SyncStateStore(*m_db).load(m_state, m_rowOf, m_marks);
    m_clock.observe(m_state.latestClock());
}

bool SyncSession::folderReachable() const
{
    // On Unix a directory needs the execute permission before the files in it can be opened.
    const QFileInfo info(m_folder);
    return !m_folder.isEmpty() && info.isDir() && info.isReadable() && info.isWritable() && info.isExecutable();
}

// Finds what changed by comparing the table with the state, not by any record of edits. It does
// not apply the entries to m_state, which is left to the caller, but it does add new rows to
// m_rowOf.
QList<SyncEntry> SyncSession::localChanges(const QHash<qlonglong, SyncFields> &rows, const QList<qlonglong> &ids)
{
    // m_rowOf turned round: the live sync ids behind each table row. Tombstones are left out, or a
    // row deleted earlier would be deleted again.
    QHash<qlonglong, QStringList> membersOf;
    for (auto it = m_rowOf.cbegin(); it != m_rowOf.cend(); ++it) {
        const SyncEntry *entry = m_state.find(it.key());
        if (entry && !entry->deleted())
            membersOf[it.value()].append(it.key());
    }
    QList<SyncEntry> changes;
    const auto change = [&](SyncEntry::Op op, const QString &row, const SyncFields &fields, const QJsonObject &unknown) {
        changes.append({op, row, m_clock.tick(), m_computer, fields, unknown});
    };
    for (const qlonglong id : ids) {
        const SyncFields &fields = rows[id];
        // Taken out, so that what remains after the loop belongs to rows no longer in the table.
        QStringList members = membersOf.take(id);
        if (members.isEmpty()) {
            const QString row = QUuid::createUuid().toString(QUuid::WithoutBraces);
            change(SyncEntry::Op::New, row, fields, {});
            // Recorded at once, so that reconcile() finds this row for the new id instead of
            // inserting a second one.
            m_rowOf.insert(row, id);
            continue;
        }
        // The same order as in SyncState::groups(); with another one the joined notes could differ
        // from the table's and an untouched row would look edited.
        members.sort();
        QList<const SyncEntry *> entries;
        for (const QString &member : std::as_const(members))
            entries.append(m_state.find(member));
        if (SyncState::joined(entries) == fields)
            continue;
        // The row as it stands now is the first member's; the others were joined into it.
        change(SyncEntry::Op::Edit, members.first(), fields, entries.first()->unknown);
        // Otherwise the old texts would be joined in again: with notes "x" and "y" joined and the
        // user replacing both by "z", the first member becomes "z", and a live second one would
        // add "y" back.
        for (qsizetype i = 1; i < members.size(); ++i)
            change(SyncEntry::Op::Delete, members.at(i), {}, entries.at(i)->unknown);
    }
    // Rows gone from the table.
    for (auto it = membersOf.cbegin(); it != membersOf.cend(); ++it) {
        for (const QString &member : it.value())
            change(SyncEntry::Op::Delete, member, {}, m_state.find(member)->unknown);
    }
    return changes;
}

bool SyncSession::reconcile(SyncTableRows &table, QHash<qlonglong, SyncFields> &rows, const QList<qlonglong> &ids)
{
    bool changed = false;
    // A table row can stand for one group only. When two ids share row 7 and one of them gets
    // another link, the group that comes first by key keeps row 7 and the other gets a new row.
    QSet<qlonglong> claimed;
    for (const SyncState::Group &group : m_state.groups()) {
        qlonglong target = 0;
        // Takes the lowest free ID among the members' rows; 0 means none. With members on rows 12
        // and 5, row 5 is kept and 12, if no other group claims it, is removed below.
        for (const QString &member : group.members) {
            const qlonglong id = m_rowOf.value(member);
            if (id && rows.contains(id) && !claimed.contains(id) && (!target || id < target))
                target = id;
        }
        if (!target) {
            target = table.insert(group.fields);
            rows.insert(target, group.fields);
            changed = true;
        } else if (rows.value(target) != group.fields) {
            table.update(target, group.fields);
            rows[target] = group.fields;
            changed = true;
        }
        claimed.insert(target);
        for (const QString &member : group.members) {
            if (m_rowOf.value(member) != target) {
                m_rowOf.insert(member, target);
                m_dirty.insert(member);
            }
        }
    }
    // A deleted id keeps its entry but loses its table row; marking it dirty has the stored row ID
    // set to null.
    for (auto it = m_rowOf.begin(); it != m_rowOf.end();) {
        const SyncEntry *entry = m_state.find(it.key());
        if (!entry || entry->deleted()) {
            m_dirty.insert(it.key());
            it = m_rowOf.erase(it);
        } else {
            ++it;
        }
    }
    // Rows read at the start that no group claimed: their link was deleted or has been joined into
    // another row.
    for (const qlonglong id : ids) {
        if (!claimed.contains(id)) {
            table.remove(id);
            rows.remove(id);
            changed = true;
        }
    }
    return changed;
}

SyncSession::Report SyncSession::run()
{
    Report report;
    if (!folderReachable()) {
        report.reachable = false;
        return report;
    }
    if (!m_journal->prepare(m_state)) {
        report.problems << m_journal->errorString();
        report.reachable = false;
        return report;
    }
    QHash<QString, SyncFileMark> marksToSave;
    try {
        m_db->writeInTransaction([&] {
            SyncTableRows table(*m_db);
            QHash<qlonglong, SyncFields> rows;
            QList<qlonglong> ids;
            table.readAll(rows, ids);

            // Must come before the arrivals are applied: the comparison needs the state the table
            // was last written from, or another computer's edit would show up as a difference made
            // here.
            const QList<SyncEntry> local = localChanges(rows, ids);
            for (const SyncEntry &entry : local) {
                m_state.apply(entry);
                m_dirty.insert(entry.row);
            }
            report.localChanges = int(local.size());

            SyncFolderReader::Result arrived = SyncFolderReader::read(m_folder, m_computer, m_marks, m_clock.wallNow());
            report.problems += arrived.problems;
            for (const SyncFolderReader::Arrival &arrival : std::as_const(arrived.arrivals)) {
                for (const SyncEntry &entry : arrival.entries) {
                    // Done for entries that lose as well, so that the clock has seen them before
                    // its next tick.
                    m_clock.observe(entry.clock);
                    if (m_state.apply(entry)) {
                        m_dirty.insert(entry.row);
                        ++report.remoteChanges;
                    }
                }
                // Kept even when no entry changed the state, so that the same lines are not taken
                // again in the next run.
                marksToSave.insert(arrival.computer, arrival.mark);
            }

            report.tableChanged = reconcile(table, rows, ids);

            SyncStateStore store(*m_db);
            store.saveRows(m_state, m_rowOf, m_dirty);
            for (auto it = marksToSave.cbegin(); it != marksToSave.cend(); ++it)
                store.saveMark(it.key(), it.value());
            // Written last, and synced, before the commit: a change is never stored as
            // journalled without being in the journal.
            if (!m_journal->append(local))
                throw JournalFailed{m_journal->errorString()};
        });
    } catch (const JournalFailed &failed) {
        load();
        // Nothing was stored, so the counts go back to zero; reachable is true again and the
        // problem alone tells of the failure.
        report = {};
        report.problems << failed.reason;
        return report;
    } catch (...) {
        load();
        throw;
    }
    // Only after the commit do the marks move on in memory and the dirty ids count as written.
    m_dirty.clear();
    for (auto it = marksToSave.cbegin(); it != marksToSave.cend(); ++it)
        m_marks.insert(it.key(), it.value());
    // By now the run's changes are stored and journalled, so a failed compaction is reported
    // without undoing them.
    if (m_journal->journalSize() > m_compactAfter && !m_journal->compact(m_state))
        report.problems << m_journal->errorString();
    return report;
}
