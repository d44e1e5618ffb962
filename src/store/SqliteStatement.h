#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement. Values only ever reach SQL through bind(), never through the text.
// Engine failures throw DatabaseError with the engine's message.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QByteArray &sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // 1-based parameter index. An invalid QVariant binds NULL; strings are bound as UTF-8.
    void bind(int index, const QVariant &value);

    // Runs to the next result row; false when the statement is done.
    bool step();

    // Makes the statement ready to run again with new values; also ends the read it holds open.
    void reset();

    // 0-based column of the current row: NULL as an invalid QVariant, INTEGER as qlonglong,
    // REAL as double, TEXT as QString, BLOB as QByteArray.
    QVariant column(int index) const;

    // Typed reads of a 0-based column, for hot loops; NULL reads as 0, empty text or false.
    bool columnIsNull(int index) const;
    qlonglong columnInt64(int index) const;
    double columnDouble(int index) const;
    QString columnText(int index) const;
    QByteArrayView columnUtf8(int index) const;  // valid until the next step or reset

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};
