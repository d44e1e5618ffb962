#include "store/LinkKeyLoader.h"

#include "platform/Utf8Text.h"
#include "store/LinkIndex.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace {

// Beyond this the largest ID says little about the row count (IDs given by another program).
constexpr qlonglong MaxReservedRows = 1 << 24;
// Address space set aside for the UTF-8 of each Link while the rows are read: more than most
// links need, so the buffer is seldom moved; pages never written cost no memory.
constexpr qlonglong ReservedBytesPerLink = 64;
constexpr unsigned MostKeyReaders = 4;

void readKeyRows(SqliteStatement &statement, bool withTexts, LinkKeys &into)
{
    while (statement.step()) {
        into.ids.append(statement.columnInt64(0));
        const QByteArrayView link = statement.columnUtf8(1);
        bool ascii = true;
        const quint32 hash = LinkIndex::hashOfUtf8(link.data(), link.size(), &ascii);
        into.hashes.append(ascii ? hash : LinkIndex::hashOf(textFromUtf8(link)));
        if (withTexts) {
            into.texts.append(link);
            into.ends.append(into.texts.size());
        }
    }
}

void readKeyRange(SqliteDatabase &db, qlonglong after, qlonglong upTo, bool withTexts, LinkKeys &into)
{
    SqliteStatement statement = db.prepare(LinkSchema::selectKeysInRangeStatement());
    statement.bind(1, after);
    statement.bind(2, upTo);
    readKeyRows(statement, withTexts, into);
}

// Reads (0, bound] in `readers` ranges, the first on `db`, the others on their own connections
// to `path`, and appends them in ID order. False when a reader failed; `into` is then unusable.
bool readKeysSideBySide(SqliteDatabase &db, const QString &path, qlonglong bound, unsigned readers,
                        bool withTexts, LinkKeys &into)
{
    std::vector<LinkKeys> parts(readers);
    std::vector<std::exception_ptr> failures(readers);
    const auto edge = [bound, readers](unsigned part) { return bound * part / readers; };
    // Sized here, so the readers fill memory of this thread's heap rather than growing heaps of
    // their own, which would outlive them in the resident size.
    for (unsigned part = 0; part < readers; ++part) {
        const qlonglong rows = edge(part + 1) - edge(part) + 1;
        parts[part].ids.reserve(rows);
        parts[part].hashes.reserve(rows);
        if (withTexts) {
            parts[part].ends.reserve(rows);
            parts[part].texts.reserve(rows * ReservedBytesPerLink);
        }
    }
    std::vector<std::thread> threads;
    threads.reserve(readers - 1);
    for (unsigned part = 1; part < readers; ++part) {
        threads.emplace_back([&, part] {
            try {
                SqliteDatabase own(path, SqliteDatabase::OpenMode::ExistingFile);
                readKeyRange(own, edge(part), edge(part + 1), withTexts, parts[part]);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        });
    }
    try {
        readKeyRange(db, edge(0), edge(1), withTexts, parts[0]);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    for (std::thread &thread : threads)
        thread.join();
    if (std::any_of(failures.cbegin(), failures.cend(), [](const std::exception_ptr &failure) { return bool(failure); }))
        return false;
    for (const LinkKeys &part : parts) {
        into.ids.append(part.ids);
        into.hashes.append(part.hashes);
        const qsizetype offset = into.texts.size();
        into.texts.append(part.texts);
        for (const qsizetype end : part.ends)
            into.ends.append(offset + end);
    }
    return true;
}

} // namespace

LinkKeys LinkKeyLoader::read(SqliteDatabase &db, const QString &path, bool withTexts)
{
    // Read first: a commit that slips in before the keys are read only causes one more reread.
    const qint64 version = db.dataVersion();
    LinkKeys read;
    qlonglong bound = 0;
    {
        // The largest ID bounds the row count and costs one step down the tree; sized up front,
        // the lists and the index are never copied while they fill.
        SqliteStatement largest = db.prepare(LinkSchema::largestIdStatement());
        bound = largest.step() ? largest.columnInt64(0) : 0;
    }
    const auto reserve = [bound, withTexts](LinkKeys &rows) {
        if (bound > 0 && bound <= MaxReservedRows) {
            // Room to grow, so the first rows added after a start do not copy the whole lists.
            const qlonglong room = bound + bound / 4 + 64;
            rows.ids.reserve(room);
            rows.hashes.reserve(room);
            if (withTexts) {
                rows.ends.reserve(bound);
                rows.texts.reserve(bound * ReservedBytesPerLink);
            }
        }
    };
    reserve(read);
    const unsigned readers = std::min(MostKeyReaders, std::max(1U, std::thread::hardware_concurrency()));
    bool done = false;
    // Ranges of ID values share rows out only where IDs lie close together, as a table's own do.
    if (bound >= ParallelFromRows && bound <= MaxReservedRows && readers > 1 && !path.isEmpty()) {
        // The ranges are read at slightly different moments: a commit by another program in
        // between (data_version tells) could mix two states, so the keys are then read again in
        // one statement. A reader that failed (the file busy, say) also leaves it to that read.
        done = readKeysSideBySide(db, path, bound, readers, withTexts, read) && db.dataVersion() == version;
        if (!done) {
            read = LinkKeys();
            reserve(read);
        }
    }
    if (!done) {
        SqliteStatement statement = db.prepare(LinkSchema::selectKeysStatement());
        readKeyRows(statement, withTexts, read);
    }
    read.dataVersion = version;
    return read;
}
