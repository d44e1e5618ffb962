/*
 * Serves table rows to a view while holding only their IDs in m_ids; the records are read when a
 * cell is drawn and kept in m_held. record() fills that store in blocks, and the change handlers
 * drop from it what has gone stale, so the next draw reads the table again. m_ascending records
 * whether m_ids can be searched by halves, and has to be kept right wherever an ID is added.
 */
#include "links/LinkRowsModel.h"

#include "store/LinkChanges.h"
#include "store/LinkTable.h"

#include <algorithm>

LinkRowsModel::LinkRowsModel(const LinkTable &table, QStringList captions, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table)
    , m_captions(std::move(captions))
{
}

void LinkRowsModel::load()
{
    setIds(m_table.rowIds());
}

void LinkRowsModel::follow(const LinkChanges &changes)
{
    // Called through lambdas so that a subclass's overrides of these handlers run.
    connect(&changes, &LinkChanges::rowInserted, this, [this](qlonglong id) { linkInserted(id); });
    connect(&changes, &LinkChanges::rowChanged, this, [this](qlonglong id) { linkChanged(id); });
    connect(&changes, &LinkChanges::rowRemoved, this, [this](qlonglong id) { linkRemoved(id); });
    connect(&changes, &LinkChanges::fileChanged, this, [this] { fileChanged(); });
}

void LinkRowsModel::linkInserted(qlonglong id)
{
    appendId(id);
}

void LinkRowsModel::linkChanged(qlonglong id)
{
    // A row not shown may be held all the same, read ahead with the rows before it.
    m_held.remove(id);
    if (const int row = rowOfId(id); row >= 0)
        forget(row);
}

void LinkRowsModel::linkRemoved(qlonglong id)
{
    if (const int row = rowOfId(id); row >= 0)
        removeAt(row);
}

void LinkRowsModel::fileChanged()
{
    load();
}

void LinkRowsModel::setIds(QList<qlonglong> ids)
{
    beginResetModel();
    m_ids = std::move(ids);
    // Worked out afresh, as the IDs may come in any order, such as that of a search's answer.
    m_ascending = std::is_sorted(m_ids.cbegin(), m_ids.cend());
    m_held.clear();
    endResetModel();
}

int LinkRowsModel::appendId(qlonglong id)
{
    const int at = int(m_ids.size());
    beginInsertRows({}, at, at);
    // An ID equal to the last one clears the flag as well; only a new list through setIds() can
    // set it again.
    if (!m_ids.isEmpty() && id <= m_ids.last())
        m_ascending = false;
    m_ids.append(id);
    endInsertRows();
    return at;
}

void LinkRowsModel::removeAt(int row)
{
    beginRemoveRows({}, row, row);
    // The ID has to be read from m_ids before the next line takes it out.
    m_held.remove(m_ids.at(row));
    m_ids.removeAt(row);
    endRemoveRows();
}

void LinkRowsModel::forget(int row)
{
    m_held.remove(m_ids.at(row));
    // Makes the view ask for the row's cells again, and record() then finds nothing held and reads
    // the table.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int LinkRowsModel::rowOfId(qlonglong id) const
{
    if (m_ascending) {
        // With 3, 5, 9 held, 5 is found at row 1; for 4 the search also stops at 5, which is not
        // equal, so the result is -1.
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
        return at != m_ids.cend() && *at == id ? int(at - m_ids.cbegin()) : -1;
    }
    return int(m_ids.indexOf(id));
}

LinkRecord LinkRowsModel::record(int row) const
{
    const qlonglong id = m_ids.at(row);
    if (const LinkRecord *held = m_held.object(id))
        return *held;
    // The rows that follow in the list are the table's next rows by ID, read in one step.
    const QList<LinkRecord> read = m_table.readRows(id, BlockRows);
    LinkRecord found;
    // If the table no longer has the row, a record with only its ID set is returned, and held like
    // any other.
    found.id = id;
    for (const LinkRecord &r : read) {
        if (r.id == id)
            found = r;
        else if (!m_held.contains(r.id))
            m_held.insert(r.id, new LinkRecord(r));
    }
    m_held.insert(id, new LinkRecord(found));
    // Returned from the local copy, so the result does not depend on what m_held keeps.
    return found;
}

int LinkRowsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows beneath a cell, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int LinkRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_captions.size());
}

QVariant LinkRowsModel::data(const QModelIndex &index, int role) const
{
    // Only the text is read from the table; the view asks for many other roles.
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return cell(record(index.row()), index.column());
}

QVariant LinkRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_captions.size())
        return {};
    return m_captions.at(section);
}

Qt::ItemFlags LinkRowsModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
