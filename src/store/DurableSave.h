#pragma once

#include <QString>

class QSaveFile;

namespace DurableSave {

// Flushes `file` to disk, renames it over its target and syncs the target's folder, so that
// after a crash or power loss the target holds either the old or the whole new content.
// Gives back the reason of a failure, empty on success; on failure the target is untouched.
QString commit(QSaveFile &file);

} // namespace DurableSave
