#pragma once

#include <QString>

class LinkCache;
class LinkTable;

namespace LinkStore {

// The database file below the current working directory.
inline constexpr char DataFolder[] = "Data";
inline constexpr char DatabaseFile[] = "Data/LinkData.mdb";

// Makes a new, empty database file at `path`; gives back the error text, empty on success.
QString CreateDatabase(const QString &path);

// Makes the folder, the file and the table when missing, opens the table and fills the cache.
// Engine errors are thrown (DatabaseError) and leave the cache as far as it was filled.
void OpenLinkStore(LinkTable &table, LinkCache &cache);

} // namespace LinkStore
