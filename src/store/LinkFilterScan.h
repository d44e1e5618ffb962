#pragma once

#include <QList>
#include <QString>

class SqliteDatabase;

// The link manager's filter: which rows hold a text in Link, MemoData or Comments. A large
// table is scanned in ranges of equal row counts side by side, each on a connection of its own,
// as its keys are read at opening.
class LinkFilterScan
{
public:
    // The IDs, in table order, of the rows among `ids` (ascending, the table's held keys) whose
    // Link, MemoData or Comments contains `text` ignoring letter case; one pass over the file,
    // through `db` or, for a large table, further connections to `path`. Engine failures throw.
    static QList<qlonglong> idsContaining(SqliteDatabase &db, const QString &path, const QList<qlonglong> &ids,
                                          const QString &text);
};
