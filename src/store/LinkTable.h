#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class SqliteDatabase;

// The one open table "LinkTable" with its one shared cursor. Rows are held on the program's
// side in ID order; PostRow and DeleteRow write through in their own transaction.
// Engine failures throw DatabaseError (an AppError) with the engine's message.
class LinkTable
{
public:
    enum class FieldKind { AutoIncrement, Float, Flag, Text, DateTime, Blob };

    LinkTable();
    ~LinkTable();
    LinkTable(const LinkTable &) = delete;
    LinkTable &operator=(const LinkTable &) = delete;

    // Opens `LinkTable` in an existing database file; the cursor stands on the first row.
    void open(const QString &databasePath);
    void close();
    bool isOpen() const;

    void GoFirst();
    void GoNext();
    bool AtEnd() const;
    int RowCount() const;
    int RowNumber() const;          // 1-based; -1 when empty or inserting
    bool LocateLink(const QString &link);

    QString fieldAsString(const QString &column) const;
    bool fieldAsBool(const QString &column) const;
    QDateTime fieldAsDateTime(const QString &column) const;
    double fieldAsFloat(const QString &column) const;
    bool fieldIsNull(const QString &column) const;

    void setFieldString(const QString &column, const QString &value);   // cut to the width
    void setFieldBool(const QString &column, bool value);
    void setFieldDateTime(const QString &column, const QDateTime &value);

    void BeginInsert();
    void BeginEdit();
    void PostRow();
    void DeleteRow();
    void RereadRows();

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

    std::unique_ptr<SqliteDatabase> m_db;
    QList<Row> m_rows;              // ascending ID
    qsizetype m_position = 0;       // index into m_rows; m_rows.size() is the end
    EditState m_state = EditState::Browsing;
    Row m_pending;                  // the row being inserted or edited
    bool m_pendingModified = false;
};
