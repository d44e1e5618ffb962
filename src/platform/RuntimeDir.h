#pragma once

#include <QString>

// Per-user private folders for locks and sockets. A folder we did not make ourselves is
// only trusted when it belongs to this user and nobody else can enter it.
namespace RuntimeDir {

// Creates `path` (and missing parents) with mode 0700 when absent, then checks that it is a
// real folder owned by this user with no group or other access. Throws AppError otherwise.
QString ensurePrivate(const QString &path);

// $XDG_RUNTIME_DIR when set and private, else <temp>/purlnote-<uid> made private.
QString userRuntimeDir();

} // namespace RuntimeDir
