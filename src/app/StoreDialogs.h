#pragma once

#include "settings/RunLayout.h"

#include <QString>

class LinkCache;
class LinkTable;
class QWidget;

// The link table's file at start-up, and the file and folder questions of the export and the
// backup commands. Both open in the
// working folder of a portable run, where it was started, and in the home folder of an
// installed one, whose working folder is its private data folder.
namespace StoreDialogs {

// The XML file to export to: "Xml (*.xml)" preselected, "xml" added to a name without a
// suffix, an existing file replaced without asking. Empty when cancelled.
QString askExportFile(QWidget *parent, const RunLayout &layout = RunLayout::forThisProgram());

// The folder to back up into; a new folder can be made from the dialog. Empty when cancelled.
QString askBackupFolder(QWidget *parent, const RunLayout &layout = RunLayout::forThisProgram());

// Opens the link store as at start-up (LinkStore::OpenLinkStore); a failure is thrown on as an
// AppError that names the database file's full path beside the engine's text.
void openLinkStore(LinkTable &table, LinkCache &cache);

} // namespace StoreDialogs
