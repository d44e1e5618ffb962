#pragma once

#include <QString>

namespace LinkBackup {

// Copies the database file `databasePath` to "LinkData.mdb" directly in `folder`, replacing a
// copy that is there. The copy is written beside its target, synced and renamed over it, so a
// failed or interrupted backup leaves the previous one whole. The caller makes sure no write
// is open on the database. Refuses a folder that holds a link table of its own
// ("Data/LinkData.mdb") and a target that is the database file itself. Failures throw
// AppError with the reason and the path.
void BackUpDatabase(const QString &databasePath, const QString &folder);

} // namespace LinkBackup
