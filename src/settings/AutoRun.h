#pragma once

#include <QString>

// Start at login: the user's XDG autostart entry in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when that is unset or not absolute), named after the program's
// desktop id. Earlier versions named it "<name>.desktop": such an entry is still read, and
// taken away when the entry is written or removed, so that none is left behind.
namespace AutoRun {

// The name the program's entry is known by, also the file name earlier versions gave it.
inline constexpr char EntryName[] = "Purlnote";
inline constexpr char DesktopId[] = "org.purlnote.Purlnote";

QString autostartFolder();
QString entryPath();
QString legacyEntryPath(const QString &name);

// The Desktop Entry text that starts `program` in `workingFolder` at login.
QByteArray entryText(const QString &name, const QString &program, const QString &workingFolder);

// `path` as one quoted Exec argument, escaped as a Desktop Entry string value.
QString execArgument(const QString &path);

} // namespace AutoRun

// Whether the entry file exists and is not switched off: Hidden=true, or GNOME's
// X-GNOME-Autostart-enabled=false, which desktops write when the user turns the entry off in
// their own settings.
bool IsAutoRunSet(const QString &name);

// Writes the entry atomically, creating the folder when missing. It starts `data` (the program
// file's full path) in the current working directory, where the link table is found.
// `runOnce` has no counterpart in autostart entries and is ignored.
// Throws AppError("Failed to set data for '<name>'").
void SetAutoRun(const QString &name, const QString &data, bool runOnce);

// Deletes the entry and gives the message to show: "Key not found" when the autostart folder
// does not exist, "Removed: <name>" or "Not found: <name>". An entry that is there but cannot
// be deleted (a read-only folder) throws AppError("Failed to remove '<name>': <path>: <reason>...").
QString RemoveAutoRun(const QString &name);
