#pragma once

#include <QString>

namespace LinkBackup {

// Copies the database file `databasePath` to "LinkData.mdb" directly in `folder`, replacing a
// copy that is there. The engine copies the database as one committed state, even while
// another program writes to it (a write in progress is waited for, up to a few seconds). The
// copy is written beside its target under a fixed name (AtomicFile), synced and renamed over
// it, so a failed or interrupted backup leaves the previous one whole. Refuses a folder that
// holds a link table of its own ("Data/LinkData.mdb") and a target that is the database file
// itself. Failures throw AppError with the reason and the path.
void BackUpDatabase(const QString &databasePath, const QString &folder);

// Beside the database file, the file as it was before a restore replaced its rows.
inline constexpr char BeforeRestoreSuffix[] = ".before-restore";

// Replaces every row of the table in `databasePath` with the rows of the backup `backupPath`
// (a link table's file, BackupLinkReader::check), their IDs kept, in one transaction. The file
// as it was is first copied to its name with BeforeRestoreSuffix, replacing an earlier copy.
// Failures throw AppError with the reason; the table is then as it was.
void RestoreDatabase(const QString &databasePath, const QString &backupPath);

} // namespace LinkBackup
