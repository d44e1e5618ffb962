/*
 * Maps stored records to the list's two columns and to whole rows that carry the note as well.
 */
#include "links/RecordListModel.h"

RecordListModel::RecordListModel(const LinkTable &table, QObject *parent)
    : LinkRowsModel(table, {QStringLiteral("Notes"), QStringLiteral("Link")}, parent)
{
}

RecordListRow RecordListModel::row(int row) const
{
    const LinkRecord r = record(row);
    return {r.comments, r.link, r.memoData};
}

QVariant RecordListModel::cell(const LinkRecord &r, int column) const
{
    // Other columns give an invalid QVariant.
    return column == NotesColumn ? r.comments : column == LinkColumn ? r.link : QVariant();
}
