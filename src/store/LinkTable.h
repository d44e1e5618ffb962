#pragma once

#include "store/LinkIndex.h"
#include "store/LinkRecord.h"
#include "store/LinkRowCache.h"
#include "store/LinkRowReader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class LinkCache;
class SqliteDatabase;

// The one open table "LinkTable" with its one shared cursor. PostRow and DeleteRow write
// through in their own transaction. Engine failures throw DatabaseError (an AppError) with
// the engine's message.
//
// Of every row only its ID and the hash of its case-folded Link are held, in ID order, with
// the index LocateLink uses; the index is built in the same pass as the rows are read
// (LinkKeyLoader) and kept up to date by each change. The columns of a row are read from the
// file by ID when a field of it is first read (or LocateLink checks its Link), and held for that
// row until another row is read or RereadRows, and no longer than the cursor's next move after
// another program committed to the file (LinkRowCache). A walk row after row reads the
// rows ahead in blocks, so a walk through the cursor costs about one pass over the file. Reads
// that leave the cursor alone go through LinkRowReader; the filter searches a copy of its own
// (LinkFilterSearch).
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
    // Never creates or changes a file that turns out not to hold the table. Given `links`, fills
    // it with the Link of every row from the same pass; left alone when the open fails.
    void open(const QString &databasePath, LinkCache *links = nullptr);
    void close();                   // drops a pending row
    bool isOpen() const;
    // The absolute path of the open file, as it was when opened; empty while closed.
    QString databasePath() const;

    void GoFirst();
    void GoNext();
    void GoToEnd();                 // past the last row
    bool AtEnd() const;
    int RowCount() const;
    int RowNumber() const;          // 1-based; -1 when empty, at the end or inserting
    // First row in ID order whose Link equals `link` ignoring letter case, the rule of
    // LinkCache. Not found: false, the cursor stays.
    bool LocateLink(const QString &link);
    // The row whose ID is `id`. Not found: false, the cursor stays.
    bool LocateId(qlonglong id);
    // ID of the current row; 0 when there is none (empty, at the end, inserting).
    qlonglong RowId() const;

    // What the list windows show, read without moving the cursor or the row it holds.
    // The IDs of every row in table order, shared rather than copied.
    const QList<qlonglong> &rowIds() const { return m_ids; }
    // Up to `count` rows as stored from the row with ID `fromId` on, in ID order, through the
    // kept block statement.
    QList<LinkRecord> readRows(qlonglong fromId, int count) const;
    // The ID of the first row in table order whose Link equals `link` ignoring letter case and
    // for which `accept(id)` holds, through the case-blind index; 0 when none.
    qlonglong findLink(const QString &link, const std::function<bool(qlonglong)> &accept) const;

    // Every row as stored, in table order, read in one pass; the cursor does not move and a
    // pending row is not included. An error thrown by `visit` ends the walk and is passed on.
    void forEachRow(const std::function<void(const LinkRecord &)> &visit) const;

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
    void CancelRow();               // drops a pending row unstored; nothing pending: no-op
    void DeleteRow();               // a pending new row is dropped instead
    // Reads every row's columns again when next asked for, and, when another program has
    // committed to the file since the keys were read, the keys (and into `links`, when given,
    // every Link) too: true then. Stays on the same row by ID, else the one in its place.
    bool RereadRows(LinkCache *links = nullptr);

    int fieldCount() const;
    QString fieldName(int index) const;
    FieldKind fieldKind(int index) const;

private:
    using Row = LinkRowReader::Row;
    enum class EditState { Browsing, Inserting, Editing };

    void requireOpen() const;
    bool hasCurrentRow() const;
    qlonglong currentId() const;
    // Run as the cursor moves, so each row it comes to is read as the file holds it now.
    void dropRowsOlderThanFile();
    const Row &rowAt(qsizetype position) const;
    const Row &currentRow() const;
    const QVariant &value(const QString &column) const;
    QVariant &writableValue(const QString &column, FieldKind kind);
    void readKeys(LinkCache *links);
    void postOrDropPending();
    void dropPending();
    void insertPending();
    void updatePending();

    std::unique_ptr<SqliteDatabase> m_db;
    QString m_databasePath;
    std::unique_ptr<LinkRowReader> m_rows;  // its kept statements go before m_db
    qint64 m_dataVersion = 0;       // of the file when the keys were read
    QList<qlonglong> m_ids;         // ascending
    QList<quint32> m_hashes;        // LinkIndex::hashOf each row's Link, in the order of m_ids
    LinkIndex m_index;
    qsizetype m_position = 0;       // index into m_ids; m_ids.size() is the end
    EditState m_state = EditState::Browsing;
    Row m_pending;                  // the row being inserted or edited
    bool m_pendingModified = false;
    mutable LinkRowCache m_held;    // the columns read for the cursor
    qint64 m_heldVersion = 0;       // of the file when m_held was last found current
};
