#include "links/LinkListModel.h"

namespace {

constexpr const char *Captions[LinkListModel::ColumnCount] = {"Link", "Notes", "Disab", "Ensc"};

} // namespace

QString LinkListModel::flagText(bool flag)
{
    return flag ? QStringLiteral("Yes") : QStringLiteral("No");
}

bool LinkListModel::isYes(const QString &cell)
{
    return cell == QLatin1String("Yes");
}

LinkListModel::LinkListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void LinkListModel::setRows(QList<LinkListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    QList<quint32> hashes;
    hashes.reserve(m_rows.size());
    for (const LinkListRow &row : std::as_const(m_rows))
        hashes.append(LinkIndex::hashOf(row.caption));
    m_captions.assign(hashes);
    endResetModel();
}

int LinkListModel::appendRow(const LinkListRow &row)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    m_captions.insert(at, LinkIndex::hashOf(row.caption));
    endInsertRows();
    return at;
}

void LinkListModel::setRow(int row, const LinkListRow &values)
{
    LinkListRow &held = m_rows[row];
    if (held.caption != values.caption) {
        m_captions.remove(row, LinkIndex::hashOf(held.caption));
        m_captions.insert(row, LinkIndex::hashOf(values.caption));
    }
    held = values;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void LinkListModel::removeRow(int row)
{
    beginRemoveRows({}, row, row);
    m_captions.remove(row, LinkIndex::hashOf(m_rows.at(row).caption));
    m_captions.closeGap(row);
    m_rows.removeAt(row);
    endRemoveRows();
}

const LinkListRow &LinkListModel::row(int row) const
{
    return m_rows.at(row);
}

int LinkListModel::findCaption(const QString &caption, int except) const
{
    return m_captions.first(LinkIndex::hashOf(caption), [this, &caption, except](int row) {
        return row != except && m_rows.at(row).caption.compare(caption, Qt::CaseInsensitive) == 0;
    });
}

bool LinkListModel::takenByAnotherRow(const QString &link, int row) const
{
    if (row >= 0 && m_rows.at(row).caption.compare(link, Qt::CaseInsensitive) == 0)
        return false;
    return findCaption(link, row) >= 0;
}

int LinkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LinkListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LinkListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const LinkListRow &r = m_rows.at(index.row());
    switch (index.column()) {
    case LinkColumn:
        return r.caption;
    case NotesColumn:
        return r.notes;
    case DisabColumn:
        return r.disab;
    case EnscColumn:
        return r.ensc;
    default:
        return {};
    }
}

QVariant LinkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(Captions[section]);
}

Qt::ItemFlags LinkListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}
