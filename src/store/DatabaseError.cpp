/*
 * Turns the last failure of a SQLite connection into an error to show, telling lock contention
 * apart from the rest.
 */
#include "store/DatabaseError.h"

#include "store/SqliteDatabase.h"

#include <QCoreApplication>

#include <sqlite3.h>

DatabaseError DatabaseError::ofEngine(sqlite3 *db, const QString &engineText)
{
    // The low byte is the primary code: the extended SQLITE_BUSY_SNAPSHOT, 517, becomes 5,
    // SQLITE_BUSY.
    const int code = sqlite3_errcode(db) & 0xff;
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
        return DatabaseError(engineText);
    return DatabaseError(QCoreApplication::translate("DatabaseError",
                                                     "Another program kept the link table busy for more than %1 "
                                                     "seconds; nothing was changed. Please try again.")
                             .arg(SqliteDatabase::BusyWaitMs / 1000));
}
