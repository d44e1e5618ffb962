#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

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
    // filled in by the store's implementation
};
