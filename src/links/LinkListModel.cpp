/*
 * Keeps two lists of IDs: m_listed, the whole list, and the shown rows held by LinkRowsModel,
 * which a filter narrows. setFilter() either shows m_listed at once or starts a numbered search,
 * whose answer reaches showFound(); rows stored or deleted in the meantime are worked in there.
 * The change calls keep both lists and the search's copy of the texts in step, and read the table
 * to do so, so the table must hold a change before they are told of it.
 */
#include "links/LinkListModel.h"

#include "store/LinkFilterSearch.h"
#include "store/LinkRule.h"
#include "store/LinkTable.h"

#include <algorithm>

QString LinkListModel::flagText(bool flag)
{
    return flag ? tr("Yes") : tr("No");
}

LinkListModel::LinkListModel(const LinkTable &table, QObject *parent)
    : LinkRowsModel(table, {tr("Link"), tr("Notes"), tr("Disab"), tr("Ensc")},
                    parent)
{
}

void LinkListModel::loadAll()
{
    m_listed = table().rowIds();
    // Rests on rowIds() giving the IDs in ascending order; isListed() and listedIndexOf() search
    // by halves while this is set.
    m_listedAscending = true;
    m_filter.clear();
    setIds(m_listed);
    // The search reads its copy of the texts now, so that the first letter typed finds it ready.
    if (table().isOpen())
        search();
}

LinkFilterSearch &LinkListModel::search()
{
    if (!m_search) {
        m_search = new LinkFilterSearch(table().databasePath(), this);
        connect(m_search, &LinkFilterSearch::found, this, &LinkListModel::showFound);
        connect(m_search, &LinkFilterSearch::failed, this, [this](quint64 number, const QString &message) {
            // A failure of a search that a newer filter replaced, or that was given up, says
            // nothing about the present filter.
            if (number != m_searchNumber || !m_pending)
                return;
            m_pending = false;
            emit filterFailed(message);
        });
    }
    return *m_search;
}

void LinkListModel::tellSearch(qlonglong id)
{
    if (!m_search)
        return;
    // The read can give another row when this ID is gone from the table, so the ID is compared
    // before the texts are passed on.
    const QList<LinkRecord> read = table().readRows(id, 1);
    if (read.isEmpty() || read.first().id != id)
        m_search->rowRemoved(id);
    else
        m_search->rowStored(id, read.first().link, read.first().memoData, read.first().comments);
}

int LinkListModel::appendRow(qlonglong id)
{
    // With 3, 5, 9 listed, appending 4 ends the ascending order, and lookups go through the list
    // one by one until it is loaded anew.
    if (!m_listed.isEmpty() && id <= m_listed.last())
        m_listedAscending = false;
    m_listed.append(id);
    return appendId(id);
}

void LinkListModel::linkInserted(qlonglong id)
{
    appendRow(id);
    // The search under way was given m_listed without this row, so its answer cannot name it;
    // showFound() adds it.
    if (m_pending)
        m_addedMeanwhile.append(id);
    tellSearch(id);
}

void LinkListModel::linkChanged(qlonglong id)
{
    LinkRowsModel::linkChanged(id);
    tellSearch(id);
}

void LinkListModel::linkRemoved(qlonglong id)
{
    if (m_search)
        m_search->rowRemoved(id);
    // The answer under way may still name this row; showFound() takes it out.
    if (m_pending)
        m_removedMeanwhile.insert(id);
    if (const int row = rowOfId(id); row >= 0) {
        removeRow(row);
        return;
    }
    // Listed but hidden by the filter.
    if (const qsizetype at = listedIndexOf(id); at >= 0)
        m_listed.removeAt(at);
}

qsizetype LinkListModel::listedIndexOf(qlonglong id) const
{
    if (!m_listedAscending)
        return m_listed.indexOf(id);
    const auto at = std::lower_bound(m_listed.cbegin(), m_listed.cend(), id);
    return at != m_listed.cend() && *at == id ? at - m_listed.cbegin() : -1;
}

void LinkListModel::fileChanged()
{
    m_listed = table().rowIds();
    m_listedAscending = true;
    // The filter's copy is read again from the file before the filter is searched again.
    if (m_search)
        m_search->fileChanged();
    // With a filter set, the rows shown before stay in view until the new search answers; without
    // one the new list is shown here.
    setFilter(m_filter);
}

void LinkListModel::rowChanged(int row)
{
    forget(row);
}

void LinkListModel::removeRow(int row)
{
    // Taken first, since after removeAt() the row number stands for another row or none.
    const qlonglong id = idAt(row);
    removeAt(row);
    if (const qsizetype at = listedIndexOf(id); at >= 0)
        m_listed.removeAt(at);
}

LinkListRow LinkListModel::row(int row) const
{
    const LinkRecord r = record(row);
    return {r.id, r.link, r.comments, r.disable.value_or(false), r.enscript.value_or(false), r.memoData};
}

void LinkListModel::setFilter(const QString &text)
{
    m_filter = text;
    // Both sets belong to the search being replaced. The new one starts from m_listed, which
    // already reflects those changes.
    m_addedMeanwhile.clear();
    m_removedMeanwhile.clear();
    if (text.isEmpty()) {
        if (m_search)
            m_search->abandon();
        // Makes showFound() drop an answer that is still on its way.
        m_pending = false;
        setIds(m_listed);
        emit filterApplied();
        return;
    }
    if (!table().isOpen()) {
        // No file to search: nothing holds the text.
        m_pending = false;
        setIds({});
        emit filterApplied();
        return;
    }
    m_pending = true;
    m_removedMeanwhile.clear();
    // An answer is shown only when it carries this number, so of several filters typed quickly
    // just the last one's rows appear.
    m_searchNumber = search().find(text, m_listed);
}

void LinkListModel::showFound(quint64 number, const QList<qlonglong> &found)
{
    if (number != m_searchNumber || !m_pending)
        return;
    m_pending = false;
    QList<qlonglong> shown = found;
    // The search kept the rows listed when it began; the list changed meanwhile.
    if (!m_removedMeanwhile.isEmpty()) {
        shown.removeIf([this](qlonglong id) { return m_removedMeanwhile.contains(id); });
        m_removedMeanwhile.clear();
    }
    // A row stored while its text was searched is shown though it may not match, as any row
    // stored under a filter.
    for (const qlonglong id : std::as_const(m_addedMeanwhile)) {
        // A row both stored and deleted during the search is no longer in m_listed and must not
        // come back.
        if (isListed(id))
            shown.append(id);
    }
    m_addedMeanwhile.clear();
    setIds(std::move(shown));
    emit filterApplied();
}

bool LinkListModel::isListed(qlonglong id) const
{
    if (m_listedAscending)
        return std::binary_search(m_listed.cbegin(), m_listed.cend(), id);
    return m_listed.contains(id);
}

qlonglong LinkListModel::findCaption(const QString &caption, qlonglong except) const
{
    // Tested against m_listed and not the shown rows, so a link hidden by the filter is found too.
    return table().findLink(caption, [this, except](qlonglong id) { return id != except && isListed(id); });
}

bool LinkListModel::takenByAnotherRow(const QString &link, qlonglong id) const
{
    // If row 7 holds Abc and is given ABC, the answer is false at once, even where row 9 holds abc
    // as well. Otherwise any listed row but this one counts.
    if (id != 0) {
        const int shown = rowOfId(id);
        if (shown >= 0 && LinkRule::sameLink(record(shown).link, link))
            return false;
    }
    return findCaption(link, id) != 0;
}

QVariant LinkListModel::cell(const LinkRecord &r, int column) const
{
    switch (column) {
    case LinkColumn:
        return r.link;
    case NotesColumn:
        return r.comments;
    case DisabColumn:
        // A flag with no value in the table reads as No.
        return flagText(r.disable.value_or(false));
    case EnscColumn:
        return flagText(r.enscript.value_or(false));
    default:
        return {};
    }
}
