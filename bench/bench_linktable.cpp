// The link table at 100 000 and 1 000 000 links, each figure beside its floor from the same run:
//  1. opening the store (keys, index and cache) beside a bare SQLite scan of ID and Link, and
//     beside a bare scan of every column;
//  2. what the watcher does on a poll of a stored address (LocateLink, then Disable, MemoData
//     and Comments): the first after opening, and the first after an edit, an insert and a
//     delete, beside the p95 of the same poll repeated;
//  3. DeleteRow beside a bare DELETE of one row on another connection;
//  4. forEachRow over every row beside the bare scan of every column, and a walk through the
//     cursor with field reads, per row.

#include "store/LinkCache.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using BenchSupport::median;
using BenchSupport::percentile;

constexpr int LinkCounts[] = { 100000, 1000000 };
constexpr int Repeats = 5;
constexpr int Polls = 2000;
constexpr int WalkRows = 20000;

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// A bare scan that only touches the values, as the floor of any reading of the table.
double bareScanMs(const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(LinkStore::DatabaseFile, &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer clock;
    clock.start();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    qint64 sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            sum += sqlite3_column_bytes(statement, i);
    }
    sqlite3_finalize(statement);
    const double ms = msSince(clock);
    sqlite3_close(db);
    return sum > 0 ? ms : -1;
}

// One poll of a stored address as the watcher makes it; microseconds.
double pollUs(LinkTable &table, const QString &address)
{
    QElapsedTimer clock;
    clock.start();
    if (!table.LocateLink(address))
        return -1;
    volatile bool disabled = table.fieldAsBool(QStringLiteral("Disable"));
    volatile qsizetype length = table.fieldAsString(QStringLiteral("MemoData")).size()
        + table.fieldAsString(QStringLiteral("Comments")).size();
    (void)disabled;
    (void)length;
    return double(clock.nsecsElapsed()) / 1e3;
}

void benchmark(int links)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    if (!BenchSupport::fillLinks(links, "2024-03-05T14:07:09.123")) {
        std::printf("could not fill %d links\n", links);
        return;
    }
    std::printf("\n%d links\n", links);

    std::vector<double> keysScan, allScan, opens;
    for (int run = 0; run < Repeats; ++run) {
        keysScan.push_back(bareScanMs("SELECT ID, Link FROM LinkTable ORDER BY ID"));
        allScan.push_back(bareScanMs("SELECT * FROM LinkTable ORDER BY ID"));
        QElapsedTimer clock;
        clock.start();
        LinkTable table;
        LinkCache cache;
        LinkStore::OpenLinkStore(table, cache);
        opens.push_back(msSince(clock));
    }
    std::printf("  open the store (ms):       %8.1f   floor: bare scan of ID, Link %8.1f   of every column %8.1f\n",
                median(opens), median(keysScan), median(allScan));

    LinkTable table;
    LinkCache cache;
    LinkStore::OpenLinkStore(table, cache);
    const QString far = BenchSupport::linkOf(links - 7).toUpper();  // found ignoring case, near the end
    const double firstAfterOpen = pollUs(table, far);

    std::vector<double> polls;
    for (int i = 0; i < Polls; ++i)
        polls.push_back(pollUs(table, i % 2 ? far : BenchSupport::linkOf(i * 37 % links)));
    const double p95 = percentile(polls, 0.95);

    // Changes as the link manager makes them, each followed by the first poll of the far link.
    table.LocateLink(BenchSupport::linkOf(links / 2));
    table.BeginEdit();
    table.setFieldString(QStringLiteral("MemoData"), QStringLiteral("edited"));
    table.PostRow();
    table.RereadRows();
    const double afterEdit = pollUs(table, far);
    table.BeginInsert();
    table.setFieldString(QStringLiteral("Link"), QStringLiteral("https://new.example/"));
    table.PostRow();
    table.RereadRows();
    const double afterInsert = pollUs(table, far);
    table.LocateLink(BenchSupport::linkOf(3));
    QElapsedTimer clock;
    clock.start();
    table.DeleteRow();
    const double deleteMs = msSince(clock);
    table.RereadRows();
    const double afterDelete = pollUs(table, far);
    // The floor of a delete: the same statement on a bare connection with the same syncing.
    double bareDeleteMs = -1;
    {
        sqlite3 *db = nullptr;
        sqlite3_open(LinkStore::DatabaseFile, &db);
        sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        clock.restart();
        if (sqlite3_exec(db, "DELETE FROM LinkTable WHERE ID = 5", nullptr, nullptr, nullptr) == SQLITE_OK)
            bareDeleteMs = msSince(clock);
        sqlite3_close(db);
        table.RereadRows();
    }
    std::printf("  poll of a stored address (us): first after open %.1f, after edit %.1f, after insert %.1f, "
                "after delete %.1f   floor: p95 of %d polls %.1f (median %.1f)\n",
                firstAfterOpen, afterEdit, afterInsert, afterDelete, Polls, p95, median(polls));
    std::printf("  DeleteRow with its index update (ms): %.2f   floor: bare DELETE of one row %.2f\n", deleteMs,
                bareDeleteMs);

    std::vector<double> walks;
    qsizetype characters = 0;
    for (int run = 0; run < Repeats; ++run) {
        clock.restart();
        table.forEachRow([&characters](const LinkRecord &record) { characters += record.memoData.size(); });
        walks.push_back(msSince(clock));
    }
    clock.restart();
    int walked = 0;
    for (table.GoFirst(); !table.AtEnd() && walked < WalkRows; table.GoNext(), ++walked)
        characters += table.fieldAsString(QStringLiteral("MemoData")).size();
    const double cursorUsPerRow = msSince(clock) * 1e3 / walked;
    std::printf("  forEachRow over every row (ms): %8.1f   floor: bare scan of every column %8.1f\n", median(walks),
                median(allScan));
    std::printf("  cursor walk with field reads: %.2f us a row (%.0f ms for every row)   forEachRow: %.2f us a row"
                "   (%lld characters)\n",
                cursorUsPerRow, cursorUsPerRow * links / 1e3, median(walks) * 1e3 / links, qlonglong(characters));
    QDir::setCurrent(QDir::tempPath());
}

} // namespace

int main()
{
    std::printf("Link table figures, medians of %d runs where repeated\n", Repeats);
    for (int links : LinkCounts)
        benchmark(links);
    return 0;
}
