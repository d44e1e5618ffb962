/*
 * Asks for files and folders and runs the export, import and restore of the link table behind
 * progress dialogs. A local event loop, or a polling loop when a restore replaces the table, keeps
 * the windows alive during the work, and failures reach the caller as exceptions. The work opens
 * the database file by its path, not through the open table, so the table's pending row is posted
 * before it starts. Import and replace end with LinkChanges::followFile, which makes the program
 * take up the changed file. A restore that merges runs as an import.
 */
#include "app/StoreDialogs.h"

#include "platform/AppError.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "links/ImportSummary.h"
#include "links/LinkImportRun.h"
#include "store/BackupLinkReader.h"
#include "store/LinkBackup.h"
#include "store/LinkChanges.h"
#include "store/XmlExportRun.h"
#include "store/XmlLinkReader.h"
#include "ui/ShowRule.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QEventLoop>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>

#include <future>
#include <limits>

namespace StoreDialogs {

namespace {

constexpr char ExportDialogName[] = "SaveDialog1";
constexpr char BackupDialogName[] = "JvSelectDirectory1";
// QT_TRANSLATE_NOOP only marks a text for the translators; the lookup happens at run time in
// translated(), under the same "StoreDialogs" context.
constexpr char XmlFilter[] = QT_TRANSLATE_NOOP("StoreDialogs", "Xml (*.xml)");
constexpr char AnyFileFilter[] = QT_TRANSLATE_NOOP("StoreDialogs", "Any File (*)");
constexpr char XmlSuffix[] = "xml";
constexpr char ProgressDialogName[] = "ExportProgress";
constexpr char ProgressCaption[] = QT_TRANSLATE_NOOP("StoreDialogs", "Export DB > Xml");
constexpr char ProgressText[] = QT_TRANSLATE_NOOP("StoreDialogs", "Exporting the links to %1");
constexpr char ProgressCountText[] = QT_TRANSLATE_NOOP("StoreDialogs", "%1 of %2");
constexpr char CancelText[] = QT_TRANSLATE_NOOP("StoreDialogs", "Cancel");
constexpr char CompleteBoxName[] = "ExportComplete";
constexpr char CompleteText[] = QT_TRANSLATE_NOOP("StoreDialogs", "The export was already complete when Cancel was pressed: %1 holds every link.");

QString translated(const char *text)
{
    return QCoreApplication::translate("StoreDialogs", text);
}
constexpr char ImportDialogName[] = "ImportDialog";
constexpr char RestoreDialogName[] = "RestoreDialog";
constexpr char ImportProgressName[] = "ImportProgress";
constexpr char ImportSummaryName[] = "ImportSummary";
constexpr char RestoreChoiceName[] = "RestoreChoice";
// The dialog matches on the pattern in the parentheses; the name before it is only a label, so a
// backup under another .mdb name is listed too.
constexpr char BackupFilter[] = "LinkData.mdb (*.mdb)";

// The export's progress dialog: window-modal, Cancel, a busy bar until the total is known.
void prepareProgress(QProgressDialog &dialog, QWidget *parent, const char *name, const QString &caption)
{
    dialog.setObjectName(QLatin1String(name));
    dialog.setWindowTitle(caption);
    dialog.setAccessibleName(caption);
    // Window modality blocks the parent's windows; without a parent there is nothing to block, so
    // the whole application is blocked instead.
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Reaching the maximum must neither hide nor reset the dialog: the work may still be finishing
    // then, and the end of the run decides when it goes.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Shows the dialog at once; by default Qt holds it back for work it expects to be short.
    dialog.setMinimumDuration(0);
    dialog.setRange(0, 0);
}

// Both counts are divided by the same scale, so their ratio is kept. With a total of 5,000,000,000
// the scale is 2 + 1 = 3 and the maximum 1,666,666,666; 3,000,000,000 done then gives
// 1,000,000,000. Below the int limit the scale is 1 and the counts pass unchanged. A total of 0
// leaves the bar busy.
void showProgress(QProgressDialog &dialog, qint64 done, qint64 total)
{
    // The bar counts in int; its steps follow the work whatever its size.
    const int scale = int(total / std::numeric_limits<int>::max()) + 1;
    dialog.setMaximum(int(total / scale));
    dialog.setValue(int(done / scale));
}

// Runs one step of `run` behind a progress dialog of its own until it ends; Cancel stops it.
// The dialog goes with the step: a hidden one would show itself again on its own timer.
void runStep(QWidget *parent, LinkImportRun &run, const QString &text, const std::function<void()> &start)
{
    QProgressDialog dialog(parent);
    ShowRule::follow(&dialog);
    prepareProgress(dialog, parent, ImportProgressName, translated(QT_TRANSLATE_NOOP("StoreDialogs", "Import Links")));
    dialog.setCancelButtonText(translated(CancelText));
    dialog.setLabelText(text);
    // The loop makes the step look synchronous to the caller: `finished` ends it, also after
    // Cancel, which only asks the run to stop. The connections are made before start() so that no
    // early signal is missed.
    QEventLoop loop;
    QObject::connect(&run, &LinkImportRun::progressed, &dialog,
                     [&dialog](qint64 done, qint64 total) { showProgress(dialog, done, total); });
    QObject::connect(&dialog, &QProgressDialog::canceled, &run, &LinkImportRun::cancel);
    QObject::connect(&run, &LinkImportRun::finished, &loop, &QEventLoop::quit);
    start();
    dialog.show();
    loop.exec();
    // Thrown here, after the loop has ended, because an exception must not pass through Qt's event
    // loop from a slot.
    if (!run.error().isEmpty())
        throw AppError(run.error());
}

// No one looks for an export or a backup in an installed run's data folder, and a backup
// there would be refused, as that folder holds the link table.
QString startFolder(const RunLayout &layout)
{
    return layout.kind() == RunLayout::Kind::Installed ? QDir::homePath() : QDir::currentPath();
}

// An empty string stands for a cancelled dialog, and the callers hand it on as their own answer.
QString firstSelected(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString askFile(QWidget *parent, const RunLayout &layout, const char *name, const QStringList &filters)
{
    QFileDialog dialog(parent, QString(), startFolder(layout));
    ShowRule::follow(&dialog);
    dialog.setObjectName(QLatin1String(name));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    dialog.setSizeGripEnabled(true);
    return firstSelected(dialog);
}

} // namespace

QString askExportFile(QWidget *parent, const RunLayout &layout)
{
    QFileDialog dialog(parent, QString(), startFolder(layout));
    ShowRule::follow(&dialog);
    dialog.setObjectName(QLatin1String(ExportDialogName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({ translated(XmlFilter), translated(AnyFileFilter) });
    dialog.selectNameFilter(translated(XmlFilter));
    // Added only to a name without a suffix: "links" becomes "links.xml", while "links.old" stays
    // as typed.
    dialog.setDefaultSuffix(QLatin1String(XmlSuffix));
    // Replacing an existing export is what the command does; it does not ask first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setSizeGripEnabled(true);
    return firstSelected(dialog);
}

QString askBackupFolder(QWidget *parent, const RunLayout &layout)
{
    QFileDialog dialog(parent, QString(), startFolder(layout));
    ShowRule::follow(&dialog);
    dialog.setObjectName(QLatin1String(BackupDialogName));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Directory mode makes the dialog return a folder, and ShowDirsOnly keeps plain files out of
    // its list.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setSizeGripEnabled(true);
    return firstSelected(dialog);
}

void exportWithProgress(QWidget *parent, LinkTable &table, const QString &fileName)
{
    // Posts the pending row, so that the run, which reads the file by its path, exports it too. A
    // closed table has none to post.
    if (table.isOpen())
        table.GoToEnd();
    XmlExportRun run(table.databasePath(), fileName, QLocale::system());
    QProgressDialog dialog(parent);
    ShowRule::follow(&dialog);
    dialog.setObjectName(QLatin1String(ProgressDialogName));
    dialog.setWindowTitle(translated(ProgressCaption));
    dialog.setCancelButtonText(translated(CancelText));
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    const QString heading = translated(ProgressText).arg(QDir::toNativeSeparators(fileName));
    const auto show = [&dialog, &heading](qint64 done, qint64 total) {
        // The bar counts in int; its steps follow the rows whatever their number.
        const int scale = int(total / std::numeric_limits<int>::max()) + 1;
        dialog.setMaximum(int(total / scale));
        dialog.setValue(int(done / scale));
        // The counts are filled into a text of their own before it is joined to the heading, so a
        // "%1" in the file name is not taken for a placeholder.
        dialog.setLabelText(heading + QLatin1Char('\n') + translated(ProgressCountText).arg(done).arg(total));
    };
    // Until the worker has counted the rows, the bar only shows that it is busy.
    dialog.setRange(0, 0);
    dialog.setLabelText(heading);
    QEventLoop loop;
    QObject::connect(&run, &XmlExportRun::progressed, &dialog, show);
    bool tooLate = false;
    // cancel() answers false when the run can no longer be stopped. The flag keeps that answer
    // until the loop has ended, when it is known whether the file was written.
    QObject::connect(&dialog, &QProgressDialog::canceled, &run, [&run, &tooLate] { tooLate = !run.cancel(); });
    QObject::connect(&run, &XmlExportRun::finished, &loop, &QEventLoop::quit);
    run.start();
    dialog.show();
    loop.exec();
    if (!run.error().isEmpty())
        throw AppError(run.error());
    // A Cancel that came once the file was taking its place does not pass unsaid: an earlier
    // export is gone.
    if (tooLate && run.written()) {
        // The progress dialog is still in scope, so it is hidden first and does not stand beside
        // the message.
        dialog.hide();
        const QString text = translated(CompleteText)
                                 .arg(QDir::toNativeSeparators(fileName));
        QMessageBox box(QMessageBox::Information, translated(ProgressCaption),
                        text, QMessageBox::Ok, parent);
        ShowRule::follow(&box);
        box.setObjectName(QLatin1String(CompleteBoxName));
        box.setAccessibleName(box.windowTitle());
        box.setAccessibleDescription(text);
        box.exec();
    }
}

QString askImportFile(QWidget *parent, const RunLayout &layout)
{
    return askFile(parent, layout, ImportDialogName, {QLatin1String(XmlFilter), QLatin1String(AnyFileFilter)});
}

QString askRestoreFile(QWidget *parent, const RunLayout &layout)
{
    return askFile(parent, layout, RestoreDialogName, {QLatin1String(BackupFilter), QLatin1String(AnyFileFilter)});
}

// Looks at the file now to choose the reader, but returns a function that makes it later, when the
// run asks for it. The path is captured by copy, so the function stays valid after this call.
std::function<std::unique_ptr<LinkImportSource>()> sourceFor(const QString &path)
{
    if (BackupLinkReader::isDatabase(path))
        return [path] { return std::make_unique<BackupLinkReader>(path); };
    return [path] { return std::make_unique<XmlLinkReader>(path); };
}

void importWithProgress(QWidget *parent, LinkChanges &changes, const QString &fileName,
                        const std::function<std::unique_ptr<LinkImportSource>()> &open)
{
    LinkTable &table = changes.table();
    if (!table.isOpen())
        throw AppError(translated(QT_TRANSLATE_NOOP("StoreDialogs", "Cannot import %1: the link table is not open.")).arg(fileName));
    // Its pending row is posted first, so the merge meets every row.
    table.GoToEnd();
    // One run serves both steps: the survey leaves its summary in it, and the merge is started on
    // the same object with the user's choice.
    LinkImportRun run(table.databasePath(), open);
    const QString shown = QDir::toNativeSeparators(fileName);
    runStep(parent, run, translated(QT_TRANSLATE_NOOP("StoreDialogs", "Reading %1")).arg(shown), [&run] { run.startSurvey(); });
    // No summary and no error means that the survey was cancelled, so there is nothing to confirm.
    if (!run.summary())
        return;
    TImportSummary summary(*run.summary(), fileName, parent);
    summary.setObjectName(QLatin1String(ImportSummaryName));
    if (summary.exec() != QDialog::Accepted)
        return;
    runStep(parent, run, translated(QT_TRANSLATE_NOOP("StoreDialogs", "Storing the links of %1")).arg(shown), [&run, &summary] { run.startMerge(summary.choice()); });
    // A cancelled merge stores nothing, so the table and the lists need not be read again.
    if (run.stored())
        changes.followFile();
}

void restoreBackup(QWidget *parent, LinkChanges &changes, const QString &backup)
{
    LinkTable &table = changes.table();
    if (!table.isOpen())
        throw AppError(translated(QT_TRANSLATE_NOOP("StoreDialogs", "Cannot restore %1: the link table is not open.")).arg(backup));
    // Checked before any question is asked, so the user is not led through the choices with a file
    // that cannot be restored.
    BackupLinkReader::check(backup);
    const QString shown = QDir::toNativeSeparators(backup);
    QMessageBox choice(QMessageBox::Question, translated(QT_TRANSLATE_NOOP("StoreDialogs", "Restore BackUp")),
                       translated(QT_TRANSLATE_NOOP("StoreDialogs", "Merge the links of %1 into the table, or replace every link of the table with them?")).arg(shown),
                       QMessageBox::NoButton, parent);
    choice.setObjectName(QLatin1String(RestoreChoiceName));
    QPushButton *merge = choice.addButton(translated(QT_TRANSLATE_NOOP("StoreDialogs", "&Merge")), QMessageBox::AcceptRole);
    QPushButton *replace = choice.addButton(translated(QT_TRANSLATE_NOOP("StoreDialogs", "&Replace")), QMessageBox::DestructiveRole);
    choice.addButton(QMessageBox::Cancel);
    // Enter picks the merge, so replacing every link takes a deliberate click and then a second
    // question.
    choice.setDefaultButton(merge);
    choice.exec();
    if (choice.clickedButton() == merge) {
        // The file has just been checked as a backup, so its reader is named directly instead of
        // being chosen by sourceFor.
        importWithProgress(parent, changes, backup, [backup] { return std::make_unique<BackupLinkReader>(backup); });
        return;
    }
    // Cancel, Escape and closing the box all end here with the table untouched.
    if (choice.clickedButton() != replace)
        return;
    const QString kept = QDir::toNativeSeparators(table.databasePath() + QLatin1String(LinkBackup::BeforeRestoreSuffix));
    // The row count goes in first as %1; the two paths then replace %2 and %3 in a single pass, so
    // a "%3" inside the first path is left alone.
    if (QMessageBox::question(parent, translated(QT_TRANSLATE_NOOP("StoreDialogs", "Restore BackUp")),
                              translated(QT_TRANSLATE_NOOP("StoreDialogs", "Replace all %1 links of the table with those of %2?\n\nThe table as it is now is kept as %3."))
                                  .arg(table.RowCount())
                                  .arg(shown, kept))
        != QMessageBox::Yes)
        return;
    table.GoToEnd();
    // One statement in one transaction: on a thread, so the program's timers go on meanwhile.
    QProgressDialog dialog(parent);
    ShowRule::follow(&dialog);
    prepareProgress(dialog, parent, ImportProgressName, translated(QT_TRANSLATE_NOOP("StoreDialogs", "Restore BackUp")));
    // The replacement cannot be stopped once it has begun, so no Cancel is offered.
    dialog.setCancelButton(nullptr);
    dialog.setLabelText(translated(QT_TRANSLATE_NOOP("StoreDialogs", "Restoring the links of %1")).arg(shown));
    // The thread gets copies of the two paths and does not touch the table object, which stays
    // with this thread.
    std::future<void> restoring = std::async(std::launch::async, [path = table.databasePath(), backup] {
        LinkBackup::RestoreDatabase(path, backup);
    });
    dialog.show();
    // Waits up to 20 ms for the thread, then handles pending events for up to 20 ms, until the
    // restore is done.
    while (restoring.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    dialog.hide();
    // get() rethrows what the thread threw, so followFile is reached only after a successful
    // restore.
    restoring.get();
    changes.followFile();
}

void openLinkStore(LinkTable &table, LinkCache &cache)
{
    // Taken before the open, which runs in the folder the program started in.
    const QString file = QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).absoluteFilePath();
    try {
        LinkStore::OpenLinkStore(table, cache);
    } catch (const std::exception &error) {
        // An AppError carries its text as a QString; for another exception what() is read in the
        // local 8-bit encoding.
        const AppError *own = dynamic_cast<const AppError *>(&error);
        const QString reason = own ? own->message() : QString::fromLocal8Bit(error.what());
        throw AppError(QCoreApplication::translate("StoreDialogs", "Cannot open the link table %1: %2").arg(file, reason));
    }
}

} // namespace StoreDialogs
