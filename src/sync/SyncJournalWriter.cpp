/*
 * Keeps one computer's journal and snapshot. prepare() has to come first: it learns the journal's
 * generation and cuts off a torn last line, while append() adds lines without looking at what is
 * there. compact() replaces both files with those of a new generation.
 */
#include "sync/SyncJournalWriter.h"

#include "platform/AtomicFile.h"
#include "sync/SyncJournalFormat.h"
#include "sync/SyncState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// How far back from its end an unfinished last line is looked for.
constexpr qint64 TailBytes = 2 * SyncJournalFormat::MaxLineBytes;

} // namespace

SyncJournalWriter::SyncJournalWriter(const QString &folder, const QString &computer)
    : m_computer(computer)
    , m_journal(QDir(folder).filePath(SyncJournalFormat::journalName(computer)))
    , m_snapshot(QDir(folder).filePath(SyncJournalFormat::snapshotName(computer)))
{
}

bool SyncJournalWriter::fail(const QString &reason)
{
    m_error = reason;
    return false;
}

// Gives 0 for a file that cannot be opened, has no valid header or names another computer;
// prepare() then begins anew.
qint64 SyncJournalWriter::generationOf(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = file.readLine(SyncJournalFormat::MaxLineBytes);
    QString error;
    const auto header = SyncJournalFormat::decodeHeader(QByteArrayView(line).chopped(line.endsWith('\n') ? 1 : 0), error);
    return header && header->computer == m_computer ? header->generation : 0;
}

bool SyncJournalWriter::prepare(const SyncState &state)
{
    m_generation = generationOf(m_journal);
    if (m_generation == 0)
        return compact(state);
    QFile file(m_journal);
    if (!file.open(QIODevice::ReadWrite))
        return fail(tr("Cannot open %1: %2").arg(m_journal, file.errorString()));
    const qint64 size = file.size();
    // With 300000 bytes the tail begins at 168928. If its last break is at 131000, the file is cut
    // to 299929 bytes, which drops the 71 of the torn line.
    const qint64 from = qMax<qint64>(0, size - TailBytes);
    file.seek(from);
    const QByteArray tail = file.read(size - from);
    if (tail.endsWith('\n'))
        return true;
    const qsizetype lastBreak = tail.lastIndexOf('\n');
    // No line end in the whole tail means more than a torn entry, so both files are written anew
    // from the state.
    if (lastBreak < 0)
        return compact(state);
    if (!file.resize(from + lastBreak + 1))
        return fail(tr("Cannot repair %1: %2").arg(m_journal, file.errorString()));
    return true;
}

bool SyncJournalWriter::append(const QList<SyncEntry> &entries)
{
    if (entries.isEmpty())
        return true;
    QByteArray lines;
    for (const SyncEntry &entry : entries)
        lines += SyncJournalFormat::encodeEntry(entry);
    QFile file(m_journal);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(tr("Cannot write %1: %2").arg(m_journal, file.errorString()));
    // flush() hands Qt's buffer to the system and fsync() brings it to the disk, so they must come
    // in this order.
    if (file.write(lines) != lines.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return fail(tr("Cannot write %1: %2").arg(m_journal, file.errorString()));
    return true;
}

bool SyncJournalWriter::compact(const SyncState &state)
{
    // Above both files' generations, so that readers take the new files as new: a lost journal
    // beside a snapshot of 7 gives 8.
    const qint64 generation = qMax(m_generation, generationOf(m_snapshot)) + 1;
    {
        // The snapshot goes first. A stop between the two leaves the old journal beside it and
        // loses nothing; the other way round, the old journal's changes could be in neither file.
        AtomicFile snapshot(m_snapshot);
        if (!snapshot.open())
            return fail(tr("Cannot write %1: %2").arg(m_snapshot, snapshot.errorString()));
        QByteArray bytes = SyncJournalFormat::encodeHeader({SyncJournalFormat::Kind::Snapshot, m_computer, generation});
        for (const SyncEntry &entry : state.entries())
            bytes += SyncJournalFormat::encodeEntry(entry);
        if (snapshot.device().write(bytes) != bytes.size() || !snapshot.commit())
            return fail(tr("Cannot write %1: %2").arg(m_snapshot, snapshot.errorString()));
    }
    AtomicFile journal(m_journal);
    if (!journal.open())
        return fail(tr("Cannot write %1: %2").arg(m_journal, journal.errorString()));
    const QByteArray header = SyncJournalFormat::encodeHeader({SyncJournalFormat::Kind::Changes, m_computer, generation});
    if (journal.device().write(header) != header.size() || !journal.commit())
        return fail(tr("Cannot write %1: %2").arg(m_journal, journal.errorString()));
    m_generation = generation;
    return true;
}

qint64 SyncJournalWriter::journalSize() const
{
    return QFileInfo(m_journal).size();
}
