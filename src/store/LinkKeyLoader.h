#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class SqliteDatabase;

// The keys of every row as they are read: IDs ascending, hashes of the folded links and, for
// the cache, every link's UTF-8 one after another with where each ends.
struct LinkKeys
{
    QList<qlonglong> ids;
    QList<quint32> hashes;  // LinkIndex::hashOf each row's Link, in the order of ids
    QByteArray texts;
    QList<qsizetype> ends;
    qint64 dataVersion = 0;  // of the file before the keys were read
};

// Reads the keys of the table. A large table's keys are read in ID ranges side by side, each on
// a connection of its own to the same file: the scan is bound by walking the file's pages,
// which parallel readers share out.
class LinkKeyLoader
{
public:
    // Below this many rows the threads and connections cost about what they save.
    static constexpr qlonglong ParallelFromRows = 1 << 16;

    // Through `db`, and further connections to `path` (none when empty). With `withTexts`, the
    // links' UTF-8 too. Engine failures throw DatabaseError.
    static LinkKeys read(SqliteDatabase &db, const QString &path, bool withTexts);
};
