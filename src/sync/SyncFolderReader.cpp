#include "sync/SyncFolderReader.h"

#include "sync/SyncJournalFormat.h"
#include "sync/SyncJournalReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace {

struct FileRead
{
    SyncJournalReader::Result result;
    bool present = false;
};

// `fromFor`: the byte to read entries from, given the file's header.
FileRead readFile(const QString &path, const QString &computer, SyncJournalFormat::Kind kind,
                  const std::function<qint64(const SyncJournalFormat::Header &)> &fromFor, qint64 wallNow,
                  QStringList &problems)
{
    FileRead read;
    QFile file(path);
    if (!file.exists())
        return read;
    const QString name = QFileInfo(path).fileName();
    if (file.size() > SyncFolderReader::MaxFileBytes) {
        problems << SyncFolderReader::tr("%1 skipped: it is larger than %2 bytes").arg(name).arg(SyncFolderReader::MaxFileBytes);
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        problems << SyncFolderReader::tr("%1 skipped: %2").arg(name, file.errorString());
        return read;
    }
    const QByteArray bytes = file.readAll();
    // The header alone first: where the entries are read from depends on it.
    read.result = SyncJournalReader::read(bytes, bytes.size(), wallNow);
    if (read.result.header && read.result.error.isEmpty())
        read.result = SyncJournalReader::read(bytes, fromFor(*read.result.header), wallNow);
    if (read.result.error.isEmpty() && read.result.header
        && (read.result.header->computer != computer || read.result.header->kind != kind))
        read.result.error = SyncFolderReader::tr("its header names another computer or kind of file");
    if (!read.result.error.isEmpty()) {
        problems << SyncFolderReader::tr("%1 skipped: %2").arg(name, read.result.error);
        return read;
    }
    read.present = read.result.header.has_value();
    return read;
}

} // namespace

SyncFolderReader::Result SyncFolderReader::read(const QString &folder, const QString &self,
                                                const QHash<QString, SyncFileMark> &marks, qint64 wallNow)
{
    Result result;
    QSet<QString> computers;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        const QString computer = SyncJournalFormat::computerOf(name);
        if (!computer.isEmpty() && computer != self)
            computers.insert(computer);
    }
    QStringList sorted(computers.begin(), computers.end());
    sorted.sort();
    for (const QString &computer : std::as_const(sorted)) {
        const SyncFileMark old = marks.value(computer);
        Arrival arrival{computer, old, {}};
        QStringList problems;
        const FileRead snapshot = readFile(
            dir.filePath(SyncJournalFormat::snapshotName(computer)), computer, SyncJournalFormat::Kind::Snapshot,
            [](const SyncJournalFormat::Header &) { return qint64(0); }, wallNow, problems);
        // A snapshot still arriving is read once whole; its generation is not taken before.
        if (snapshot.present && snapshot.result.header->generation > old.snapshot) {
            arrival.entries = snapshot.result.entries;
            arrival.mark.snapshot = snapshot.result.header->generation;
        }
        const QString journalPath = dir.filePath(SyncJournalFormat::journalName(computer));
        const qint64 journalSize = QFileInfo(journalPath).size();
        // A new generation is read from its first entry on; so is a journal of the same one
        // shorter than the mark, which was replaced.
        const FileRead journal = readFile(
            journalPath, computer, SyncJournalFormat::Kind::Changes,
            [&](const SyncJournalFormat::Header &header) {
                return header.generation != old.generation || journalSize < old.offset ? qint64(0) : old.offset;
            },
            wallNow, problems);
        // An older generation is a copy the sync tool has not replaced yet.
        if (journal.present && journal.result.header->generation >= old.generation) {
            arrival.entries += journal.result.entries;
            arrival.mark.generation = journal.result.header->generation;
            arrival.mark.offset = journal.result.end;
        }
        if (!problems.isEmpty()) {
            // Nothing of a computer is stored while one of its files is damaged.
            result.problems += problems;
            continue;
        }
        if (arrival.mark != old)
            result.arrivals.append(std::move(arrival));
    }
    return result;
}
