#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// One row of the record list: its comment (the caption), its link and its note.
struct RecordListRow
{
    QString caption;   // Comments
    QString link;      // Link
    QString note;      // MemoData
};

// The record list's rows as read at opening; they never change while the window is open.
// Columns in collection order: Notes, Link.
class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NotesColumn, LinkColumn, ColumnCount };

    explicit RecordListModel(QObject *parent = nullptr);

    void setRows(QList<RecordListRow> rows);
    const RecordListRow &row(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<RecordListRow> m_rows;
};
