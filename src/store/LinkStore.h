#pragma once

#include <QString>

class LinkCache;
class LinkTable;

namespace LinkStore {

// The database file below the current working directory.
inline constexpr char DataFolder[] = "Data";
inline constexpr char DatabaseFile[] = "Data/LinkData.mdb";
// Where a new database file is built before it takes its name, so that the name only ever
// stands for a complete file.
inline constexpr char NewDatabaseFile[] = "Data/LinkData.mdb.new";

// Makes a new, empty database file at `path`; gives back the error text, empty on success.
QString CreateDatabase(const QString &path);

// Makes the folder, the file and the table when missing, opens the table and fills the cache;
// the cursor is left at the end. Engine errors are thrown (DatabaseError) and leave the cache
// empty. A file that exists is never changed here, whatever it holds.
void OpenLinkStore(LinkTable &table, LinkCache &cache);

} // namespace LinkStore
