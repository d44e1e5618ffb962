#pragma once

#include <QString>

// Where the conversation's sockets live, for the server that listens and the client that
// connects alike (docs/conversation.md, "Where servers listen").
namespace ConversationFolder {

// The variable that chooses the folder, and the name earlier versions read, still honoured
// when the new one is not set.
inline constexpr char DirVariable[] = "PURLNOTE_CONVERSATION_DIR";
inline constexpr char OldDirVariable[] = "PURLNOTE_DDE_DIR";

// The folder the environment chooses, if any: $PURLNOTE_CONVERSATION_DIR, else $PURLNOTE_DDE_DIR.
QString chosenPath();

// The per-user folder: the one the environment chooses, else $XDG_RUNTIME_DIR/purlnote/dde when that is
// private, else <temp>/purlnote-<uid>/dde; created private when missing. Throws AppError
// when it is not a real folder of this user alone.
QString path();

// A service name becomes one file name in the folder: not empty, "." or "..", and no "/",
// line break or zero byte.
bool isServiceName(const QString &service);

// <folder>/<service in lower case>. Throws AppError for an unusable name or folder.
QString socketPath(const QString &service);

} // namespace ConversationFolder
