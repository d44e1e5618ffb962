#pragma once

#include <QString>

// The sync keys of the settings file, section "Sync": the folder ("Folder"; empty: syncing is
// off) and this computer's id ("Computer"), made once and kept, which names its files in the
// folder. The settings file is not synced: each computer keeps its own.
namespace SyncSettings {

QString folder(const QString &settingsFileName);
// Throws AppError as ProfileFile does.
void setFolder(const QString &settingsFileName, const QString &folder);
// Made and written on the first call; a value that is not an id of ours is replaced.
QString computerId(const QString &settingsFileName);

} // namespace SyncSettings
