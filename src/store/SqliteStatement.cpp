/*
 * Wraps a prepared SQLite statement from compiling to finalizing. Values are bound, step() moves
 * from row to row, the column reads take from the current row, and reset() readies the statement
 * for another run. SQLite's result codes become exceptions here, with the message taken from the
 * connection.
 */
#include "store/SqliteStatement.h"

#include "platform/Utf8Text.h"
#include "store/DatabaseError.h"

#include <sqlite3.h>

namespace {

// SQLite keeps only the latest error of a connection, so this must run before another call on it.
[[noreturn]] void throwEngineError(sqlite3 *db)
{
    throw DatabaseError::ofEngine(db, QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3 *db, const QByteArray &sql)
    : m_db(db)
{
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        // The message is copied before finalizing, and the statement is finalized here because a
        // constructor that throws gets no destructor call.
        const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_finalize(m_stmt);
        throw error;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(m_stmt, index);
        break;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone when this block ends.
        rc = sqlite3_bind_blob64(m_stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    // Other types go in as their text. A null QString becomes empty text; only an invalid QVariant
    // gives NULL.
    default: {
        const QByteArray text = value.toString().toUtf8();
        rc = sqlite3_bind_text64(m_stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        throwEngineError(m_db);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throwEngineError(m_db);
}

void SqliteStatement::reset()
{
    // The error of a failed step is reported by that step; reset only rearms.
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bound values; clearing them makes a parameter not bound again NULL
    // instead of the last run's value.
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::columnIsNull(int index) const
{
    // Ask this before reading the column as text: after a conversion SQLite leaves the reported
    // type undefined.
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

qlonglong SqliteStatement::columnInt64(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

double SqliteStatement::columnDouble(int index) const
{
    return sqlite3_column_double(m_stmt, index);
}

QString SqliteStatement::columnText(int index) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    // The size is asked after the text, since fetching the text may convert the value and change
    // its length.
    return text ? textFromUtf8(QByteArrayView(text, sqlite3_column_bytes(m_stmt, index))) : QString();
}

QByteArrayView SqliteStatement::columnUtf8(int index) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    // The view points into SQLite's own memory, with no copy made.
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_stmt, index)) : QByteArrayView();
}

QVariant SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(m_stmt, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, index);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
        return textFromUtf8(QByteArrayView(text, sqlite3_column_bytes(m_stmt, index)));
    }
    case SQLITE_BLOB: {
        // For an empty blob SQLite returns a null pointer and size 0; the result is still a valid
        // QVariant, unlike that of NULL.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, index));
        return QByteArray(data, sqlite3_column_bytes(m_stmt, index));
    }
    default:
        return {};
    }
}
