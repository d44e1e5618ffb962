#pragma once

#include <QString>

class QWidget;

// The file and folder questions of the export and the backup commands.
namespace StoreDialogs {

// The XML file to export to: "Xml (*.xml)" preselected, "xml" added to a name without a
// suffix, an existing file replaced without asking. Empty when cancelled.
QString askExportFile(QWidget *parent);

// The folder to back up into; a new folder can be made from the dialog. Empty when cancelled.
QString askBackupFolder(QWidget *parent);

} // namespace StoreDialogs
