#pragma once

// What the benchmarks share: a link table filled in one transaction, the memory a process
// holds as the kernel reports it, the middle and tail of a run's times, and a data folder
// filled for a run.

#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace BenchSupport {

// The value at `p` (0 to 1) of the sorted values, the nearest rank.
inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Memory {
    long residentKiB = -1;
    long peakKiB = -1;
};

// VmRSS and VmHWM of /proc/<pid>/status ("self" for this process).
inline Memory memoryOf(const QString &pid = QStringLiteral("self"))
{
    Memory m;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const long kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toLong();
        if (line.startsWith("VmRSS:"))
            m.residentKiB = kib;
        else if (line.startsWith("VmHWM:"))
            m.peakKiB = kib;
    }
    return m;
}

inline long residentKiB()
{
    return memoryOf().residentKiB;
}

// The i-th link of a filled table: 997 sites, so hosts repeat as in a real collection.
inline QString linkOf(int i)
{
    return QStringLiteral("https://site%1.example/page/%2").arg(i % 997).arg(i);
}

// Makes "Data/LinkData.mdb" below the current folder when missing and appends `count` links
// (linkOf order, a short note and comment each) in one transaction, on SQLite directly so the
// fill costs no part of what is measured. `dateRegistered` null leaves the column null.
inline bool fillLinks(int count, const char *dateRegistered = nullptr)
{
    {
        LinkTable table;
        LinkCache cache;
        LinkStore::OpenLinkStore(table, cache);
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(LinkStore::DatabaseFile, &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO LinkTable (Enscript, Disable, Link, MemoData, Comments, DateRegistered) "
                       "VALUES (0, 0, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    bool ok = insert != nullptr;
    for (int i = 0; ok && i < count; ++i) {
        const QByteArray link = linkOf(i).toUtf8();
        const QByteArray memo = QStringLiteral("Note number %1 with a line of text").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, link.constData(), int(link.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, memo.constData(), int(memo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "comment", -1, SQLITE_STATIC);
        if (dateRegistered != nullptr)
            sqlite3_bind_text(insert, 4, dateRegistered, -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(insert, 4);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    sqlite3_close(db);
    return ok;
}

// A data folder "links<count>" below `root`, made current, with a table of `count` links;
// empty, and said on stdout, when it could not be filled.
inline QString filledFolder(const QTemporaryDir &root, int count)
{
    const QString folder = root.filePath(QStringLiteral("links%1").arg(count));
    QDir().mkpath(folder);
    if (!QDir::setCurrent(folder) || !fillLinks(count)) {
        std::printf("could not fill %d links\n", count);
        return {};
    }
    return folder;
}

} // namespace BenchSupport
