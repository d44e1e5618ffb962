#pragma once

#include "sync/SyncJournalFormat.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The whole lines of a journal or snapshot file's bytes. A last line without its "\n" is one
// the sync tool has not finished bringing (or a writer was stopped in): it is left for later.
// Any damaged line makes the whole read fail, so that nothing of a damaged file is stored.
class SyncJournalReader
{
public:
    struct Result
    {
        std::optional<SyncJournalFormat::Header> header;  // none yet: the first line is incomplete
        QList<SyncEntry> entries;
        qint64 end = 0;     // just past the last whole line read
        QString error;      // set: the file is damaged, `entries` is empty
    };

    // Reads the entries from byte `from` on (0, or a Result::end of an earlier read of the
    // same generation); `wallNow` as for SyncJournalFormat::decodeEntry.
    static Result read(QByteArrayView bytes, qint64 from, qint64 wallNow);
};
