#pragma once

#include "store/LinkMerge.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LinkImportSource;
class LinkImportSpool;
class SqliteDatabase;

// What an import would do, told before anything is stored.
struct LinkImportSummary
{
    struct Refusal
    {
        qint64 record = 0;  // 1-based, in the file's order
        QString link;
        QString reason;
    };
    // Refusals listed by name; the rest are only counted.
    static constexpr int ListedRefusals = 1000;

    qint64 added = 0;       // new links
    qint64 differing = 0;   // stored links whose note or comment differ
    qint64 identical = 0;
    qint64 refused = 0;
    qint64 unjoinable = 0;  // of the differing: both texts together do not fit (LinkMerge)
    QList<Refusal> refusals;
};

// Link records from a file merged into the link table's file by LinkMerge's rule, on a
// connection of its own (any thread). Each record is taken against the table as it stood
// before the import, so the records of one file never meet each other: an export imported
// into an empty table gives back every row. A record that the link editor would not store
// (no link, a control character in it, a text past its column) is refused and the rest go on.
// The table gives the IDs.
class LinkImport
{
public:
    // Told the source's progress now and then; false stops the work.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    explicit LinkImport(const QString &databasePath);
    ~LinkImport();
    LinkImport(const LinkImport &) = delete;
    LinkImport &operator=(const LinkImport &) = delete;

    // Reads every record of `source` and tells what merging them would do, storing nothing;
    // nullopt when `progress` stopped it. A source unreadable to its end, or a failing engine,
    // throws AppError. Given `keep`, the records it would store go there, for apply() to read
    // instead of the file.
    std::optional<LinkImportSummary> survey(LinkImportSource &source, const Progress &progress = {},
                                            LinkImportSpool *keep = nullptr);

    // Stores the records of `source` by the rule, the differing ones by `choice`, all in one
    // transaction: stopped by `progress` (false), or failing (AppError), it leaves the table as
    // it was, and so does a process killed on the way.
    bool apply(LinkImportSource &source, LinkMerge::Choice choice, const Progress &progress = {});

    // Why the link editor would not store `record`; empty when it would.
    static QString refusalOf(const QString &link, const QString &note, const QString &comments);

private:
    class StoredLinks;

    std::unique_ptr<SqliteDatabase> m_db;
};
