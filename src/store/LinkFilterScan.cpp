#include "store/LinkFilterScan.h"

#include "store/CaseBlindNeedle.h"
#include "store/LinkKeyLoader.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <thread>
#include <vector>

namespace {

// A filter scans every column of every row, so it shares out further than the key read.
constexpr unsigned MostFilterReaders = 8;

} // namespace

QList<qlonglong> LinkFilterScan::idsContaining(SqliteDatabase &db, const QString &path, const QList<qlonglong> &ids,
                                               const QString &text)
{
    if (ids.isEmpty())
        return {};
    const CaseBlindNeedle needle(text);
    const QByteArray id = LinkSchema::Columns[LinkSchema::IdColumn].name;
    const QByteArray sql = "SELECT " + id + ", Link, MemoData, Comments FROM " + LinkSchema::TableName + " WHERE " + id
        + " > ?1 AND " + id + " <= ?2 ORDER BY " + id;
    const auto scan = [&needle, &sql](SqliteDatabase &on, qlonglong after, qlonglong upTo, QList<qlonglong> &into) {
        SqliteStatement statement = on.prepare(sql);
        statement.bind(1, after);
        statement.bind(2, upTo);
        while (statement.step()) {
            if (needle.foundIn(statement.columnUtf8(1)) || needle.foundIn(statement.columnUtf8(2))
                || needle.foundIn(statement.columnUtf8(3)))
                into.append(statement.columnInt64(0));
        }
    };
    // The ranges end at held IDs.
    const qsizetype rows = ids.size();
    const unsigned readers = rows >= LinkKeyLoader::ParallelFromRows && !path.isEmpty()
        ? std::min(MostFilterReaders, std::max(1U, std::thread::hardware_concurrency()))
        : 1;
    std::vector<qlonglong> edges{ids.first() - 1};
    for (unsigned part = 1; part < readers; ++part)
        edges.push_back(ids.at(rows * part / readers - 1));
    edges.push_back(std::numeric_limits<qlonglong>::max());
    std::vector<QList<qlonglong>> parts(readers);
    std::vector<std::exception_ptr> failures(readers);
    const auto scanPart = [&](unsigned part) {
        try {
            if (readers == 1) {
                scan(db, edges[part], edges[part + 1], parts[part]);
                return;
            }
            SqliteDatabase own(path, SqliteDatabase::OpenMode::ExistingFile);
            // Pages mapped rather than copied in: the scan reads each once, and the mapping
            // goes with the connection.
            own.exec("PRAGMA mmap_size = 1073741824");
            // A reader opening while the table's commit empties the log is told the file is
            // busy for a moment; it waits for that instead of failing the filter.
            own.exec("PRAGMA busy_timeout = 2000");
            scan(own, edges[part], edges[part + 1], parts[part]);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned part = 1; part < readers; ++part)
        threads.emplace_back(scanPart, part);
    scanPart(0);
    for (std::thread &thread : threads)
        thread.join();
    // A reader's own connection can find the file busy (another one opening it, say) where the
    // table's connection, holding it open, would not: its range is then read there.
    for (unsigned part = 0; part < readers; ++part) {
        if (!failures[part])
            continue;
        if (readers == 1)
            std::rethrow_exception(failures[part]);
        parts[part].clear();
        scan(db, edges[part], edges[part + 1], parts[part]);
    }
    QList<qlonglong> found;
    for (const QList<qlonglong> &part : parts)
        found.append(part);
    return found;
}
