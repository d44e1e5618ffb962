#pragma once

#include "store/LinkRecord.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QList>
#include <QStringList>

class LinkChanges;
class LinkTable;

// Rows of the link table as a list window shows them: the model holds only their IDs, in list
// order, and reads a row's columns from the table when a view asks for them, a block of the
// rows that follow with it, keeping the rows read last. Rows are never measured one by one:
// the views give every row one height. Following a LinkChanges, the rows change as the table
// does, by ID, with the model's begin/end calls.
class LinkRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Rows read at once when one is missing: about what a window shows, and the rows a
    // scroll reaches next.
    static constexpr int BlockRows = 64;
    static constexpr int HeldRows = 1024;

    LinkRowsModel(const LinkTable &table, QStringList captions, QObject *parent);

    // Every row of the table, in table order.
    void load();
    // From here on, rows stored are listed at the end, rows changed read again, rows deleted
    // taken out, and every row listed again from a file another program changed.
    void follow(const LinkChanges &changes);
    int rowOfId(qlonglong id) const;   // -1 when not listed
    qlonglong idAt(int row) const { return m_ids.at(row); }
    // The row's columns as stored; a row that another program deleted reads empty.
    LinkRecord record(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    virtual QVariant cell(const LinkRecord &record, int column) const = 0;

    const LinkTable &table() const { return m_table; }
    const QList<qlonglong> &ids() const { return m_ids; }
    void setIds(QList<qlonglong> ids);
    int appendId(qlonglong id);
    void removeAt(int row);
    // The row's columns are read again when next shown.
    void forget(int row);

    // What follow() does for each change.
    virtual void linkInserted(qlonglong id);
    virtual void linkChanged(qlonglong id);
    virtual void linkRemoved(qlonglong id);
    virtual void fileChanged();

private:
    const LinkTable &m_table;
    QStringList m_captions;
    QList<qlonglong> m_ids;
    bool m_ascending = true;   // m_ids in ID order, as the table's own
    mutable QCache<qlonglong, LinkRecord> m_held{HeldRows};
};
