#pragma once

#include "links/LinkRowsModel.h"

#include <QList>
#include <QSet>
#include <QString>

class LinkFilterSearch;

// One row of the link manager's list: its caption, comment and flags, and its note, which
// stays with the row through every change.
struct LinkListRow
{
    qlonglong id = 0;  // of the table row it shows
    QString caption;   // Link
    QString notes;     // Comments
    bool disabled = false; // Disable
    bool enscript = false; // Enscript
    QString note;      // MemoData
};

// The link manager's rows, in list order, read from the table as they are shown. Columns in
// collection order: Link, Notes, Disab, Ensc. Read-only to the view; changed only through the
// calls below, made once the table holds the change, or by following a LinkChanges.
//
// A filter narrows the rows shown to those whose link, note or comment contains a text,
// ignoring letter case; the listed rows stay as they are, and the caption search and every
// change still see all of them. The rows are searched off this thread (LinkFilterSearch, made
// with the first rows listed): setFilter() returns at once, and filterApplied() tells when the
// rows found are shown; a newer text set meanwhile drops the older one's answer.
class LinkListModel : public LinkRowsModel
{
    Q_OBJECT

public:
    enum Column { LinkColumn, NotesColumn, DisabColumn, EnscColumn, ColumnCount };

    static QString flagText(bool flag);

    explicit LinkListModel(const LinkTable &table, QObject *parent = nullptr);

    // Every row of the table; no filter.
    void loadAll();
    // The row just stored with `id`: listed at the end, and shown under a filter too.
    int appendRow(qlonglong id);
    void rowChanged(int row);
    void removeRow(int row);
    LinkListRow row(int row) const;

    // Shows only the rows that hold `text`, once found; empty shows all at once.
    void setFilter(const QString &text);
    QString filter() const { return m_filter; }
    // Whether the rows for filter() are still being looked for.
    bool filterPending() const { return m_pending; }
    int listedCount() const { return int(m_listed.size()); }

    // The ID of the first listed row, in list order, whose caption equals `caption` ignoring
    // letter case, never `except`; 0 when none. Through the table's case-blind index.
    qlonglong findCaption(const QString &caption, qlonglong except = 0) const;
    // Whether giving the row with ID `id` (0: a new row) the link `link` would list a link
    // twice, ignoring letter case. A row keeps its own link in any letter case, even where an
    // older table holds it twice.
    bool takenByAnotherRow(const QString &link, qlonglong id) const;

signals:
    // The rows for filter() are shown (for an empty filter, at once).
    void filterApplied();
    // The search for filter() failed: the rows shown stay as they were.
    void filterFailed(const QString &message);

protected:
    QVariant cell(const LinkRecord &record, int column) const override;
    void linkInserted(qlonglong id) override;
    void linkChanged(qlonglong id) override;
    void linkRemoved(qlonglong id) override;
    // Every row of the table is listed again, under the same filter.
    void fileChanged() override;

private:
    bool isListed(qlonglong id) const;
    qsizetype listedIndexOf(qlonglong id) const;
    LinkFilterSearch &search();
    // The filter's copy follows the row as the table holds it now.
    void tellSearch(qlonglong id);
    void showFound(quint64 number, const QList<qlonglong> &found);

    QList<qlonglong> m_listed;   // every row of the list, in list order; shown when unfiltered
    bool m_listedAscending = true;
    QString m_filter;
    LinkFilterSearch *m_search = nullptr;
    quint64 m_searchNumber = 0;   // of the search for m_filter
    bool m_pending = false;
    QList<qlonglong> m_addedMeanwhile;   // stored while m_filter is searched: shown too
    QSet<qlonglong> m_removedMeanwhile;  // deleted while m_filter is searched
};
