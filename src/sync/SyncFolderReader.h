#pragma once

#include "sync/SyncEntry.h"
#include "sync/SyncStateStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// What is new in the other computers' files of the sync folder since the marks: each one's
// snapshot when its generation is newer than the one read, and its journal from the mark on
// (from its start when a new generation began). A damaged file gives a problem, no entries and
// no new mark, so that it is read again, whole, once the sync tool has mended it.
class SyncFolderReader
{
    Q_DECLARE_TR_FUNCTIONS(SyncFolderReader)

public:
    // A file past this size is not read: no table of links comes near it.
    static constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;

    struct Arrival
    {
        QString computer;
        SyncFileMark mark;  // to store once the entries are
        QList<SyncEntry> entries;
    };
    struct Result
    {
        QList<Arrival> arrivals;   // only computers with something new
        QStringList problems;      // one line each, naming the file
    };

    static Result read(const QString &folder, const QString &self, const QHash<QString, SyncFileMark> &marks,
                       qint64 wallNow);
};
