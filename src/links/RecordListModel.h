#pragma once

#include "links/LinkRowsModel.h"

#include <QString>

// One row of the record list: its comment (the caption), its link and its note.
struct RecordListRow
{
    QString caption;   // Comments
    QString link;      // Link
    QString note;      // MemoData
};

// The record list's rows: every row of the table at opening, read as they are shown; no row
// is added or removed while the window is open. Columns in collection order: Notes, Link.
class RecordListModel : public LinkRowsModel
{
    Q_OBJECT

public:
    enum Column { NotesColumn, LinkColumn, ColumnCount };

    explicit RecordListModel(const LinkTable &table, QObject *parent = nullptr);

    RecordListRow row(int row) const;

protected:
    QVariant cell(const LinkRecord &record, int column) const override;
};
