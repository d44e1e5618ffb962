#pragma once

#include "store/LinkIndex.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// One row of the link manager's list: its caption and cells as shown, and its note, which
// stays with the row through every change.
struct LinkListRow
{
    qlonglong id = 0;  // of the table row it shows
    QString caption;   // Link
    QString notes;     // Comments
    QString disab;     // "Yes" or "No"
    QString ensc;      // "Yes" or "No"
    QString note;      // MemoData
};

// The link manager's rows, in list order. Columns in collection order: Link, Notes, Disab,
// Ensc. Read-only to the view; changed only through the calls below.
class LinkListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { LinkColumn, NotesColumn, DisabColumn, EnscColumn, ColumnCount };

    static QString flagText(bool flag);
    static bool isYes(const QString &cell); // exact, as the cells are written

    explicit LinkListModel(QObject *parent = nullptr);

    void setRows(QList<LinkListRow> rows);
    int appendRow(const LinkListRow &row);
    void setRow(int row, const LinkListRow &values);
    void removeRow(int row);
    const LinkListRow &row(int row) const;

    // First row in list order whose caption equals `caption` ignoring letter case, or -1;
    // `except` is never the answer.
    int findCaption(const QString &caption, int except = -1) const;
    // Whether giving `row` (-1: a new row) the link `link` would list a link twice, ignoring
    // letter case. A row keeps its own link in any letter case, even where an older table
    // holds it twice.
    bool takenByAnotherRow(const QString &link, int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<LinkListRow> m_rows;
    LinkIndex m_captions;  // rows by the case-blind hash of their caption
};
