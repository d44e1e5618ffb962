/*
 * Splits a file's bytes at "\n", decodes the first line as the header and the lines from `from` on
 * as entries. `end` moves only past whole lines, so the next read can go on from it. The first
 * damaged line gives a result that holds the error alone, without the entries read before it.
 */
#include "sync/SyncJournalReader.h"

#include <QCoreApplication>

namespace {

SyncJournalReader::Result failed(const QString &reason, qint64 line)
{
    SyncJournalReader::Result result;
    result.error = QCoreApplication::translate("SyncJournalReader", "line %1: %2").arg(line).arg(reason);
    return result;
}

QString tooLong()
{
    return QCoreApplication::translate("SyncJournalReader", "a line is longer than %1 bytes")
        .arg(SyncJournalFormat::MaxLineBytes);
}

} // namespace

SyncJournalReader::Result SyncJournalReader::read(QByteArrayView bytes, qint64 from, qint64 wallNow)
{
    Result result;
    const qsizetype headerEnd = bytes.indexOf('\n');
    if (headerEnd < 0) {
        // Without a line break the header may still be arriving, unless it is already longer than
        // a line can be.
        if (bytes.size() > SyncJournalFormat::MaxLineBytes)
            return failed(tooLong(), 1);
        return result;
    }
    QString error;
    result.header = SyncJournalFormat::decodeHeader(bytes.first(headerEnd), error);
    if (!result.header)
        return failed(error, 1);
    // Never before the first entry, even for 0. A `from` at the end of the bytes skips the loop
    // and gives the header alone.
    qsizetype start = qMax<qsizetype>(headerEnd + 1, qsizetype(from));
    result.end = start;
    // Line numbers count from the header; an offset read on from counts from there.
    qint64 number = start == headerEnd + 1 ? 1 : 0;
    while (start < bytes.size()) {
        ++number;
        const qsizetype lineEnd = bytes.indexOf('\n', start);
        if (lineEnd < 0) {
            if (bytes.size() - start > SyncJournalFormat::MaxLineBytes)
                return failed(tooLong(), number);
            break;
        }
        const QByteArrayView line = bytes.sliced(start, lineEnd - start);
        // A blank line gives no entry, but `end` still moves past it.
        if (!line.trimmed().isEmpty()) {
            std::optional<SyncEntry> entry = SyncJournalFormat::decodeEntry(line, wallNow, error);
            if (!entry)
                return failed(error, number);
            result.entries.append(std::move(*entry));
        }
        start = lineEnd + 1;
        result.end = start;
    }
    return result;
}
