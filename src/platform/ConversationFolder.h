#pragma once

#include <QString>

// Where the conversation's sockets live, for the server that listens and the client that
// connects alike (docs/conversation.md, "Where servers listen").
namespace ConversationFolder {

// The per-user folder: $PURLNOTE_DDE_DIR, else $XDG_RUNTIME_DIR/purlnote/dde when that is
// private, else <temp>/purlnote-<uid>/dde; created private when missing. Throws AppError
// when it is not a real folder of this user alone.
QString path();

// A service name becomes one file name in the folder: not empty, "." or "..", and no "/",
// line break or zero byte.
bool isServiceName(const QString &service);

// <folder>/<service in lower case>. Throws AppError for an unusable name or folder.
QString socketPath(const QString &service);

} // namespace ConversationFolder
