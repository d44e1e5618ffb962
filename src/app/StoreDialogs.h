#pragma once

#include "settings/RunLayout.h"

#include <QString>

#include <functional>
#include <memory>

class LinkCache;
class LinkChanges;
class LinkImportSource;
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

// Exports the file of the open `table` to `fileName` (XmlExport) on a thread of its own, behind
// a progress dialog ("ExportProgress", modal to `parent`) that shows the rows done and the total
// and whose Cancel leaves an earlier file as it was; a Cancel that comes once the whole document
// has begun to take the earlier file's place is answered by a box ("ExportComplete") saying that
// the export was complete. The program's timers and other windows go on
// meanwhile, and the table stores what they save (its file in write-ahead-log mode). The table's pending row is posted first and its cursor left at the end. A failure
// is thrown as AppError; nothing is written then.
void exportWithProgress(QWidget *parent, LinkTable &table, const QString &fileName);

// The XML file to import, or the backup's file to restore from. Empty when cancelled.
QString askImportFile(QWidget *parent, const RunLayout &layout = RunLayout::forThisProgram());
QString askRestoreFile(QWidget *parent, const RunLayout &layout = RunLayout::forThisProgram());

// A reader for `path`: a backup's file when it is an SQLite database, else an XML export.
std::function<std::unique_ptr<LinkImportSource>()> sourceFor(const QString &path);

// Merges the records `open` reads into the table of `changes` (LinkImport) on a thread of its
// own, behind a progress dialog ("ImportProgress") as the export's: first the survey, then its
// summary (TImportSummary), then, confirmed, the merge. Cancel at any step stores nothing. Once
// stored, the table, the cache and the lists read the file anew (LinkChanges::followFile). A
// failure is thrown as AppError; the table is then as it was.
void importWithProgress(QWidget *parent, LinkChanges &changes, const QString &fileName,
                        const std::function<std::unique_ptr<LinkImportSource>()> &open);

// Restore BackUp: after the check of `backup`, merge it (importWithProgress) or, confirmed,
// replace the table's rows with its own (LinkBackup::RestoreDatabase).
void restoreBackup(QWidget *parent, LinkChanges &changes, const QString &backup);

// Opens the link store as at start-up (LinkStore::OpenLinkStore); a failure is thrown on as an
// AppError that names the database file's full path beside the engine's text.
void openLinkStore(LinkTable &table, LinkCache &cache);

} // namespace StoreDialogs
