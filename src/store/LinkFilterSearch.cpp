/*
 * A worker thread answers text searches over a copy of the table's texts, while callers only post
 * requests. find(), abandon() and the notices of changed rows or a changed file leave their
 * request under one lock; run() brings the copy up to date, takes the waiting text and emits the
 * result under its number. A newer request raises a flag that the running block search is handed.
 * The copy and the last answer belong to the worker until it is joined, so they need no lock.
 */
#include "store/LinkFilterSearch.h"

#include "platform/AppError.h"
#include "store/SqliteDatabase.h"

#include <algorithm>
#include <latch>

#include <malloc.h>

namespace {

// Blocks searched side by side, each part decompressing its own.
constexpr unsigned MostParts = 8;
// A copy of fewer blocks is searched in one part.
constexpr qsizetype BlocksPerPart = 8;

} // namespace

// hardware_concurrency() may give 0 when the count is unknown; the clamp turns that into one part.
LinkFilterSearch::LinkFilterSearch(QString databasePath, QObject *parent)
    : QObject(parent)
    , m_databasePath(std::move(databasePath))
    , m_parts(std::clamp(std::thread::hardware_concurrency(), 1U, MostParts))
{
    // The worker searches one part itself, so 8 parts need 7 helpers; the pool keeps at least one.
    m_helpers->setMaxThreadCount(std::max(1, int(m_parts) - 1));
    m_helpers->setExpiryTimeout(-1);
    m_worker = std::thread([this] { run(); });
}

LinkFilterSearch::~LinkFilterSearch()
{
    {
        const std::lock_guard lock(m_lock);
        m_ending = true;
        m_abandon = true;
        m_stopReading = true;
    }
    m_wake.notify_one();
    // The worker starts tasks on the helpers and uses the copy, so it must have ended before
    // either goes.
    m_worker.join();
    m_helpers.reset();
    m_copy = {};
    m_last = {};
    // The threads' allocator arenas keep what they freed, the copy and every search's rows:
    // hand it back to the system.
    malloc_trim(0);
}

quint64 LinkFilterSearch::find(const QString &text, std::optional<QList<qlonglong>> within)
{
    quint64 number;
    {
        const std::lock_guard lock(m_lock);
        number = ++m_searches;
        m_text = text;
        m_within = std::move(within);
        m_abandon = true;
    }
    m_wake.notify_one();
    return number;
}

void LinkFilterSearch::abandon()
{
    const std::lock_guard lock(m_lock);
    ++m_searches;
    m_text.reset();
    m_within.reset();
    m_abandon = true;
}

void LinkFilterSearch::rowStored(qlonglong id, const QString &link, const QString &note, const QString &comments)
{
    {
        const std::lock_guard lock(m_lock);
        // The texts are captured by value, as the edit runs later on the worker's thread.
        m_edits.push_back([=](LinkTextCopy &copy) { copy.store(id, link, note, comments); });
    }
    m_wake.notify_one();
}

void LinkFilterSearch::rowRemoved(qlonglong id)
{
    {
        const std::lock_guard lock(m_lock);
        m_edits.push_back([id](LinkTextCopy &copy) { copy.remove(id); });
    }
    m_wake.notify_one();
}

void LinkFilterSearch::fileChanged()
{
    {
        const std::lock_guard lock(m_lock);
        m_reread = true;
        // Edits queued so far are dropped, as the file is read afresh; those queued later are
        // applied on top of the new copy.
        m_edits.clear();
    }
    m_wake.notify_one();
}

qsizetype LinkFilterSearch::heldBytes() const
{
    return m_heldBytes.load();
}

void LinkFilterSearch::run()
{
    bool unread = false;   // the last read failed: the next search tries again
    for (;;) {
        bool reread = false;
        std::vector<std::function<void(LinkTextCopy &)>> edits;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_ending || m_reread || !m_edits.empty() || m_text; });
            if (m_ending)
                return;
            reread = std::exchange(m_reread, false) || (unread && m_text);
            // Swapped out, so the edits run without the lock and callers are not held up
            // meanwhile.
            edits.swap(m_edits);
        }
        try {
            if (reread) {
                SqliteDatabase db(m_databasePath, SqliteDatabase::OpenMode::ExistingFile);
                // A commit emptying the log holds the file for a moment; wait for it.
                db.exec("PRAGMA busy_timeout = 2000");
                // Set before the read and lowered after it, so a throw in between leaves it set.
                unread = true;
                m_copy.read(db, m_stopReading);
                unread = false;
                // The kept rows show the copy as it was; narrowing them could miss a row that
                // matches now.
                m_haveLast = false;
                m_last = {};
            }
            for (const auto &edit : edits)
                edit(m_copy);
            if (!edits.empty()) {
                m_haveLast = false;
                m_last = {};
            }
            m_heldBytes = m_copy.heldBytes();
        } catch (const AppError &error) {
            // Read again for the next search, which tells the failure if it stays.
            const std::lock_guard lock(m_lock);
            if (m_text) {
                m_text.reset();
                const quint64 number = m_searches;
                emit failed(number, error.message());
            }
            continue;
        }

        QString text;
        std::optional<QList<qlonglong>> within;
        quint64 number;
        {
            const std::lock_guard lock(m_lock);
            // Changes that came meanwhile go in first, so the search sees them.
            if (!m_text || m_reread || !m_edits.empty())
                continue;
            text = *std::exchange(m_text, std::nullopt);
            within = std::exchange(m_within, std::nullopt);
            number = m_searches;
            // Lowered under the lock that find() raises it under: a find() from here on raises it
            // again and so reaches the search about to start.
            m_abandon = false;
        }
        LinkTextCopy::Found found = search(LinkTextCopy::fold(text));
        if (found.abandoned)
            continue;
        // The local variable hides the signal of the same name, hence `this->`.
        emit this->found(number, within ? among(found.ids, *within) : found.ids);
    }
}

QList<qlonglong> LinkFilterSearch::among(const QList<qlonglong> &found, const QList<qlonglong> &within)
{
    if (found.size() == within.size() && std::equal(found.cbegin(), found.cend(), within.cbegin()))
        return within;
    QList<qlonglong> kept;
    if (std::is_sorted(within.cbegin(), within.cend())) {
        // Both in ID order: one merge.
        kept.resize(std::min(found.size(), within.size()));
        const auto end = std::set_intersection(found.cbegin(), found.cend(), within.cbegin(), within.cend(), kept.begin());
        kept.resize(end - kept.begin());
        return kept;
    }
    // `within` has an order of its own, which the result keeps: {2, 5, 9} found and {9, 3, 2}
    // within give {9, 2}.
    for (const qlonglong id : within) {
        if (std::binary_search(found.cbegin(), found.cend(), id))
            kept.append(id);
    }
    return kept;
}

LinkTextCopy::Found LinkFilterSearch::search(const QByteArray &needle)
{
    LinkTextCopy::Found found;
    // After "ab", both "abc" and "xab" can be narrowed, but "ac" needs the whole copy, as does any
    // text after the copy changed.
    if (m_haveLast && m_last.withTexts && needle.contains(m_lastNeedle)) {
        // The rows that hold the longer text are among those that held the shorter one.
        found = LinkTextCopy::narrow(m_last, needle);
    } else {
        const qsizetype blocks = m_copy.blockCount();
        // With 8 parts, 64 blocks are shared out, but 63 are searched in one part.
        const unsigned parts = blocks >= BlocksPerPart * qsizetype(m_parts) ? m_parts : 1;
        std::vector<LinkTextCopy::Found> results(parts);
        // Each part keeps its share of the texts kept for narrowing.
        const qsizetype mostText = LinkTextCopy::MostFoundText / parts;
        std::latch done(parts - 1);
        for (unsigned part = 1; part < parts; ++part) {
            // The tasks use this frame's needle, results and latch by reference, so the wait below
            // must come before the function returns; `part` is copied because the loop changes it.
            m_helpers->start([&, part] {
                // Neighbouring ranges share an edge, so no block is skipped or searched twice: 100
                // blocks in 8 parts start at 0, 12, 25, 37 and so on.
                results[part] = m_copy.searchBlocks(needle, blocks * part / parts, blocks * (part + 1) / parts,
                                                    mostText, m_abandon);
                done.count_down();
            });
        }
        results[0] = m_copy.searchBlocks(needle, 0, blocks / parts, mostText, m_abandon);
        done.wait();
        found = LinkTextCopy::join(results, m_copy.searchWritten(needle));
    }
    // An abandoned result may lack rows, so it never becomes the base for narrowing.
    if (found.abandoned)
        return found;
    m_lastNeedle = needle;
    m_last = found;
    m_haveLast = true;
    return found;
}
