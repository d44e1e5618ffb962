#include "links/LinkListModel.h"

#include "store/LinkRule.h"
#include "store/LinkTable.h"

#include <algorithm>

QString LinkListModel::flagText(bool flag)
{
    return flag ? tr("Yes") : tr("No");
}

bool LinkListModel::isYes(const QString &cell)
{
    return cell == flagText(true);
}

LinkListModel::LinkListModel(const LinkTable &table, QObject *parent)
    : LinkRowsModel(table, {tr("Link"), tr("Notes"), tr("Disab"), tr("Ensc")},
                    parent)
{
}

void LinkListModel::loadAll()
{
    m_listed = table().rowIds();
    m_listedAscending = true;
    m_filter.clear();
    setIds(m_listed);
}

int LinkListModel::appendRow(qlonglong id)
{
    if (!m_listed.isEmpty() && id <= m_listed.last())
        m_listedAscending = false;
    m_listed.append(id);
    return appendId(id);
}

void LinkListModel::linkInserted(qlonglong id)
{
    appendRow(id);
}

void LinkListModel::linkRemoved(qlonglong id)
{
    if (const int row = rowOfId(id); row >= 0) {
        removeRow(row);
        return;
    }
    // Listed but hidden by the filter.
    m_listed.removeOne(id);
}

void LinkListModel::fileChanged()
{
    m_listed = table().rowIds();
    m_listedAscending = true;
    setFilter(m_filter);
}

void LinkListModel::rowChanged(int row)
{
    forget(row);
}

void LinkListModel::removeRow(int row)
{
    const qlonglong id = idAt(row);
    removeAt(row);
    m_listed.removeAt(m_listed.indexOf(id));
}

LinkListRow LinkListModel::row(int row) const
{
    const LinkRecord r = record(row);
    return {r.id, r.link, r.comments, flagText(r.disable.value_or(false)), flagText(r.enscript.value_or(false)),
            r.memoData};
}

void LinkListModel::setFilter(const QString &text)
{
    m_filter = text;
    if (text.isEmpty()) {
        setIds(m_listed);
        return;
    }
    QList<qlonglong> shown;
    const QList<qlonglong> matching = table().idsContaining(text);
    if (m_listedAscending) {
        // Both in ID order: one merge keeps the listed ones.
        std::set_intersection(matching.cbegin(), matching.cend(), m_listed.cbegin(), m_listed.cend(),
                              std::back_inserter(shown));
    } else {
        for (const qlonglong id : m_listed) {
            if (std::binary_search(matching.cbegin(), matching.cend(), id))
                shown.append(id);
        }
    }
    setIds(std::move(shown));
}

bool LinkListModel::isListed(qlonglong id) const
{
    if (m_listedAscending)
        return std::binary_search(m_listed.cbegin(), m_listed.cend(), id);
    return m_listed.contains(id);
}

qlonglong LinkListModel::findCaption(const QString &caption, qlonglong except) const
{
    return table().findLink(caption, [this, except](qlonglong id) { return id != except && isListed(id); });
}

bool LinkListModel::takenByAnotherRow(const QString &link, qlonglong id) const
{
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
        return flagText(r.disable.value_or(false));
    case EnscColumn:
        return flagText(r.enscript.value_or(false));
    default:
        return {};
    }
}
