/*
 * Compares the records of an import source with the stored links and merges them into the table.
 * survey() and apply() share walk(), which trims and checks each record, and both find the stored
 * row through StoredLinks and leave the decision to LinkMerge. survey() only counts, inside a read
 * transaction; apply() writes inside one transaction. A progress function that returns false makes
 * walk() throw Stopped, upon which survey() gives back nothing and apply() false.
 */
#include "links/LinkImport.h"

#include "links/LinkLimits.h"
#include "platform/AppError.h"
#include "store/DatabaseError.h"
#include "store/LinkImportSource.h"
#include "store/LinkImportSpool.h"
#include "store/LinkIndex.h"
#include "store/LinkRule.h"
#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

#include <QCoreApplication>

namespace {

// Records between two calls of the progress function.
constexpr qint64 ProgressEveryRecords = 4096;

// Worked out at compile time: a negative position stops the build instead of a running import.
constexpr int MemoColumn = LinkSchema::position("MemoData");
constexpr int CommentsColumn = LinkSchema::position("Comments");
constexpr int NoteWidth = LinkSchema::Columns[MemoColumn].width;
constexpr int CommentWidth = LinkSchema::Columns[CommentsColumn].width;
static_assert(MemoColumn >= 0 && CommentsColumn >= 0);

// Thrown through the transaction when the progress function stops the work.
struct Stopped
{
};

// find() relies on this column order: 0 is the link, 1 the note, 2 the comments.
QByteArray textsStatement()
{
    return QByteArray("SELECT ") + LinkSchema::Columns[LinkSchema::LinkColumn].name + ", "
        + LinkSchema::Columns[MemoColumn].name + ", " + LinkSchema::Columns[CommentsColumn].name + " FROM "
        + LinkSchema::TableName + " WHERE " + LinkSchema::Columns[LinkSchema::IdColumn].name + " = ?1";
}

// Only the two texts are replaced; the row keeps its link, date and other columns.
QByteArray changeTextsStatement()
{
    return QByteArray("UPDATE ") + LinkSchema::TableName + " SET " + LinkSchema::Columns[MemoColumn].name
        + " = ?1, " + LinkSchema::Columns[CommentsColumn].name + " = ?2 WHERE "
        + LinkSchema::Columns[LinkSchema::IdColumn].name + " = ?3";
}

QVariant nullable(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// A missing flag becomes false, whereas a missing number above stays an empty QVariant.
QVariant nullable(const std::optional<bool> &value)
{
    return value ? QVariant(*value) : QVariant(false);
}

} // namespace

// The rows of the table as it stood when made: each link's ID, found by its case-blind hash,
// and its texts read by ID when asked.
class LinkImport::StoredLinks
{
public:
    explicit StoredLinks(SqliteDatabase &db)
        : m_texts(db.prepareKept(textsStatement()))
    {
        SqliteStatement keys = db.prepare(LinkSchema::selectKeysStatement());
        QList<quint32> hashes;
        while (keys.step()) {
            // IDs and hashes are appended in step, so the position the index gives for a hash is
            // also the position of the row's ID. The links themselves are not kept in memory.
            m_ids.append(keys.columnInt64(0));
            const QByteArrayView link = keys.columnUtf8(1);
            hashes.append(LinkIndex::hashOfUtf8(link.data(), link.size()));
        }
        m_index.assign(hashes);
    }

    struct Found
    {
        qlonglong id = 0;
        LinkMerge::Texts texts;
    };

    // The first row in ID order with the same link.
    std::optional<Found> find(const QString &link)
    {
        std::optional<Found> found;
        // An equal hash makes a row only a candidate: its link is read by ID and compared, and
        // false turns it down. The texts come from the table at each lookup, so a row changed
        // earlier in the same apply() is found with its new texts.
        m_index.first(LinkIndex::hashOf(link), [&](int position) {
            m_texts->reset();
            m_texts->bind(1, m_ids.at(position));
            if (!m_texts->step() || !LinkRule::sameLink(m_texts->columnText(0), link))
                return false;
            found = Found{m_ids.at(position), {m_texts->columnText(1), m_texts->columnText(2)}};
            return true;
        });
        // Ends the SELECT after its last step, so that it does not stay open between lookups or at
        // the COMMIT.
        m_texts->reset();
        return found;
    }

private:
    std::unique_ptr<SqliteStatement> m_texts;
    QList<qlonglong> m_ids;
    LinkIndex m_index;
};

LinkImport::LinkImport(const QString &databasePath)
{
    try {
        m_db = std::make_unique<SqliteDatabase>(databasePath, SqliteDatabase::OpenMode::ExistingFile);
        // A write of another program in progress is waited for, as the table's own writes do.
        m_db->waitWhileBusy(SqliteDatabase::BusyWaitMs);
        // Its commit goes into the file and empties the log, as the table's own do.
        m_db->useWriteAheadLog();
    } catch (const DatabaseError &error) {
        throw AppError(QCoreApplication::translate("LinkImport", "Cannot open the link table %1: %2").arg(databasePath, error.message()));
    }
}

LinkImport::~LinkImport() = default;

// The first problem found is the one reported, and an empty result means the record may be stored.
// walk() passes the link already trimmed.
QString LinkImport::refusalOf(const QString &link, const QString &note, const QString &comments)
{
    if (link.isEmpty())
        return QCoreApplication::translate("LinkImport", "It has no link.");
    if (const QString problem = LinkLimits::checkLinkCharacters(link); !problem.isEmpty())
        return problem;
    return LinkLimits::check(link, note, comments);
}

namespace {

// One walk over a source: each record read, checked and handed on with the texts it brings.
template<typename Take>
void walk(LinkImportSource &source, const LinkImport::Progress &progress, Take take,
          const std::function<void(qint64, const QString &, const QString &)> &refuse)
{
    LinkImportSource::Record record;
    // Counts refused records too, so the number in a refusal is the record's place in the source,
    // starting at 1.
    qint64 number = 0;
    if (progress && !progress(0, source.total()))
        throw Stopped();
    while (source.next(record)) {
        ++number;
        const QString link = LinkLimits::trimmedLink(record.values.link);
        // A problem the source itself found takes precedence; the checks are then not run.
        QString reason = record.problem;
        if (reason.isEmpty())
            reason = LinkImport::refusalOf(link, record.values.memoData, record.values.comments);
        if (reason.isEmpty())
            take(link, record);
        else
            refuse(number, link, reason);
        // With 10000 records the function is called at the start, after 4096 and 8192, and once at
        // the end. That last answer is ignored, as no record is left to stop before.
        if (number % ProgressEveryRecords == 0 && progress && !progress(source.done(), source.total()))
            throw Stopped();
    }
    // The loop can also end because reading failed. Throwing here keeps a source read only in part
    // from passing for a complete one.
    if (!source.error().isEmpty())
        throw AppError(source.error());
    if (progress)
        progress(source.total(), source.total());
}

} // namespace

std::optional<LinkImportSummary> LinkImport::survey(LinkImportSource &source, const Progress &progress,
                                                    LinkImportSpool *keep)
{
    LinkImportSummary summary;
    try {
        // One read transaction: every lookup sees the same state.
        m_db->exec("BEGIN");
        // SQLite's plain BEGIN takes its snapshot at the first read, which is this one. Being
        // inside the try, the object and its statement are gone before a handler rolls back.
        StoredLinks stored(*m_db);
        walk(source, progress,
             [&](const QString &link, const LinkImportSource::Record &record) {
                 // Only records that passed the checks are kept, as they were read and with the
                 // link untrimmed.
                 if (keep)
                     keep->append(record);
                 const LinkRecord &values = record.values;
                 const std::optional<StoredLinks::Found> mine = stored.find(link);
                 const LinkMerge::Texts theirs{values.memoData, values.comments};
                 const auto mineTexts = mine ? std::optional(mine->texts) : std::nullopt;
                 switch (LinkMerge::classify(mineTexts, theirs)) {
                 case LinkMerge::Kind::New: ++summary.added; break;
                 case LinkMerge::Kind::Identical: ++summary.identical; break;
                 case LinkMerge::Kind::Differing:
                     ++summary.differing;
                     // Tries Keep both whatever the user may choose later: Add instead of Change
                     // means the joined texts exceed the column widths. Such a link counts in both
                     // numbers, so 5 differing with 2 unjoinable are 5 links, not 7.
                     if (LinkMerge::resolve(mineTexts, theirs, LinkMerge::Choice::KeepBoth, NoteWidth, CommentWidth).action
                         == LinkMerge::Outcome::Action::Add)
                         ++summary.unjoinable;
                     break;
                 }
             },
             [&](qint64 number, const QString &link, const QString &reason) {
                 ++summary.refused;
                 // The list stops at its limit while the count goes on; refusals() reports the
                 // difference.
                 if (summary.refusals.size() < LinkImportSummary::ListedRefusals)
                     summary.refusals.append({number, link, reason});
             });
        m_db->exec("COMMIT");
    } catch (const Stopped &) {
        m_db->exec("ROLLBACK");
        return std::nullopt;
    } catch (const DatabaseError &error) {
        m_db->exec("ROLLBACK");
        throw AppError(error.message());
    } catch (...) {
        // Errors of the source or the spool also have to end the transaction, or the next BEGIN on
        // this connection would fail.
        m_db->exec("ROLLBACK");
        throw;
    }
    return summary;
}

bool LinkImport::apply(LinkImportSource &source, LinkMerge::Choice choice, const Progress &progress)
{
    try {
        m_db->writeInTransaction([&] {
            // Read anew rather than carried over from survey(): rows stored or changed in between
            // are met as they are now, so the result may differ from the counts shown.
            StoredLinks stored(*m_db);
            const std::unique_ptr<SqliteStatement> insert = m_db->prepareKept(LinkSchema::insertStatement());
            const std::unique_ptr<SqliteStatement> change = m_db->prepareKept(changeTextsStatement());
            walk(source, progress,
                 [&](const QString &link, const LinkImportSource::Record &record) {
                     const LinkRecord &values = record.values;
                     const QString &registered = record.registered;
                     const std::optional<StoredLinks::Found> mine = stored.find(link);
                     const LinkMerge::Outcome outcome = LinkMerge::resolve(
                         mine ? std::optional(mine->texts) : std::nullopt, {values.memoData, values.comments}, choice,
                         NoteWidth, CommentWidth);
                     switch (outcome.action) {
                     case LinkMerge::Outcome::Action::Nothing:
                         // Leaves only the handler for this record; the walk goes on with the
                         // next.
                         return;
                     case LinkMerge::Outcome::Action::Add: {
                         using namespace LinkSchema;
                         // The statement serves every added record, and SQLite accepts new values
                         // only after a reset.
                         insert->reset();
                         // Parameters count from 1 and column positions from 0: the column at
                         // position 4 is parameter 5.
                         insert->bind(position("HeaderType") + 1, nullable(values.headerType));
                         insert->bind(position("TypeOfLink") + 1, nullable(values.typeOfLink));
                         insert->bind(position("Enscript") + 1, nullable(values.enscript));
                         insert->bind(position("Disable") + 1, nullable(values.disable));
                         insert->bind(LinkColumn + 1, link);
                         insert->bind(MemoColumn + 1, outcome.texts.memoData);
                         insert->bind(CommentsColumn + 1, outcome.texts.comments);
                         // A record without a date gets an empty QVariant rather than an empty
                         // text.
                         insert->bind(position("DateRegistered") + 1,
                                      registered.isEmpty() ? QVariant() : QVariant(registered));
                         insert->bind(position("Picture") + 1, QVariant());
                         insert->step();
                         return;
                     }
                     case LinkMerge::Outcome::Action::Change:
                         change->reset();
                         change->bind(1, outcome.texts.memoData);
                         change->bind(2, outcome.texts.comments);
                         // Relies on resolve() answering Change only for a link that was found;
                         // `mine` is empty otherwise.
                         change->bind(3, mine->id);
                         change->step();
                         return;
                     }
                 },
                 [](qint64, const QString &, const QString &) {});
        });
    } catch (const Stopped &) {
        // Stopped has by now passed out of writeInTransaction(), so false tells the caller of a
        // stop by the progress function, not of an error.
        return false;
    } catch (const DatabaseError &error) {
        throw AppError(error.message());
    }
    return true;
}
