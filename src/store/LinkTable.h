#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class SqliteDatabase;

// The one open table "LinkTable" with its one shared cursor. Rows are held on the program's
// side in ID order; PostRow and DeleteRow write through in their own transaction.
// Engine failures throw DatabaseError (an AppError) with the engine's message.
//
// A row being inserted or edited ("pending") is posted, or dropped when nothing was written into
// it, before LocateLink, RereadRows, BeginInsert, BeginEdit, GoFirst, GoNext and DeleteRow act.
// A refused post throws and leaves the row pending; a refused delete is rolled back and throws.
// A closed table counts as empty for the cursor (AtEnd true, RowCount 0, LocateLink false);
// anything that writes throws.
class LinkTable
{
public:
    enum class FieldKind { AutoIncrement, Float, Flag, Text, DateTime, Blob };

    LinkTable();
    ~LinkTable();
    LinkTable(const LinkTable &) = delete;
    LinkTable &operator=(const LinkTable &) = delete;

    // Opens `LinkTable` in an existing database file; the cursor stands on the first row.
    // Never creates or changes a file that turns out not to hold the table.
    void open(const QString &databasePath);
    void close();                   // drops a pending row
    bool isOpen() const;
    // The absolute path of the open file, as it was when opened; empty while closed.
    QString databasePath() const;

    void GoFirst();
    void GoNext();
    bool AtEnd() const;
    int RowCount() const;
    int RowNumber() const;          // 1-based; -1 when empty, at the end or inserting
    // First row in ID order whose Link equals `link` exactly (letter case counts). Not found:
    // false, the cursor stays.
    bool LocateLink(const QString &link);

    // Null reads as empty text, false, 0 and an invalid date-time; so does every column when
    // there is no current row. Date-times are local time. An unknown column, or a flag, number
    // or date-time read of a column of another kind, throws. Text of a flag is "True"/"False".

    QString fieldAsString(const QString &column) const;
    bool fieldAsBool(const QString &column) const;
    QDateTime fieldAsDateTime(const QString &column) const;
    double fieldAsFloat(const QString &column) const;
    bool fieldIsNull(const QString &column) const;

    // Into the pending row only, each into a column of its own kind (ID is never written);
    // otherwise they throw.
    void setFieldString(const QString &column, const QString &value);   // cut to the width
    void setFieldBool(const QString &column, bool value);
    void setFieldDateTime(const QString &column, const QDateTime &value);  // invalid: null

    void BeginInsert();
    void BeginEdit();
    void PostRow();                 // stores even an untouched new row; nothing pending: no-op
    void DeleteRow();               // a pending new row is dropped instead
    void RereadRows();              // stays on the same row by ID, else the one in its place

    int fieldCount() const;
    QString fieldName(int index) const;
    FieldKind fieldKind(int index) const;

private:
    using Row = QList<QVariant>;   // one value per column, in column order, as held in the file
    enum class EditState { Browsing, Inserting, Editing };

    void requireOpen() const;
    int columnIndex(const QString &column) const;
    bool hasCurrentRow() const;
    const QVariant &value(const QString &column) const;
    QVariant &writableValue(const QString &column, FieldKind kind);
    QList<Row> readRows(SqliteDatabase &db) const;
    void postOrDropPending();
    void dropPending();
    void insertPending();
    void updatePending();
    void rowsChanged();

    std::unique_ptr<SqliteDatabase> m_db;
    QString m_databasePath;
    QList<Row> m_rows;              // ascending ID
    qsizetype m_position = 0;       // index into m_rows; m_rows.size() is the end
    EditState m_state = EditState::Browsing;
    Row m_pending;                  // the row being inserted or edited
    bool m_pendingModified = false;
    // Link text -> index of the first row holding it. The watcher locates on every poll, while
    // rows change only by hand, so it is rebuilt at the first LocateLink after a change.
    QHash<QString, qsizetype> m_linkIndex;
    bool m_linkIndexValid = false;
};
