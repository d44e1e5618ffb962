#include "app/StoreDialogs.h"

#include "platform/AppError.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/XmlExportRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QEventLoop>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>

#include <limits>

namespace StoreDialogs {

namespace {

constexpr char ExportDialogName[] = "SaveDialog1";
constexpr char BackupDialogName[] = "JvSelectDirectory1";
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

// No one looks for an export or a backup in an installed run's data folder, and a backup
// there would be refused, as that folder holds the link table.
QString startFolder(const RunLayout &layout)
{
    return layout.kind() == RunLayout::Kind::Installed ? QDir::homePath() : QDir::currentPath();
}

QString firstSelected(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

QString askExportFile(QWidget *parent, const RunLayout &layout)
{
    QFileDialog dialog(parent, QString(), startFolder(layout));
    dialog.setObjectName(QLatin1String(ExportDialogName));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({ translated(XmlFilter), translated(AnyFileFilter) });
    dialog.selectNameFilter(translated(XmlFilter));
    dialog.setDefaultSuffix(QLatin1String(XmlSuffix));
    // Replacing an existing export is what the command does; it does not ask first.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setSizeGripEnabled(true);
    return firstSelected(dialog);
}

QString askBackupFolder(QWidget *parent, const RunLayout &layout)
{
    QFileDialog dialog(parent, QString(), startFolder(layout));
    dialog.setObjectName(QLatin1String(BackupDialogName));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setSizeGripEnabled(true);
    return firstSelected(dialog);
}

void exportWithProgress(QWidget *parent, LinkTable &table, const QString &fileName)
{
    if (table.isOpen())
        table.GoToEnd();
    XmlExportRun run(table.databasePath(), fileName, QLocale::system());
    QProgressDialog dialog(parent);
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
        dialog.setLabelText(heading + QLatin1Char('\n') + translated(ProgressCountText).arg(done).arg(total));
    };
    // Until the worker has counted the rows, the bar only shows that it is busy.
    dialog.setRange(0, 0);
    dialog.setLabelText(heading);
    QEventLoop loop;
    QObject::connect(&run, &XmlExportRun::progressed, &dialog, show);
    bool tooLate = false;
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
        dialog.hide();
        const QString text = translated(CompleteText)
                                 .arg(QDir::toNativeSeparators(fileName));
        QMessageBox box(QMessageBox::Information, translated(ProgressCaption),
                        text, QMessageBox::Ok, parent);
        box.setObjectName(QLatin1String(CompleteBoxName));
        box.setAccessibleName(box.windowTitle());
        box.setAccessibleDescription(text);
        box.exec();
    }
}

void openLinkStore(LinkTable &table, LinkCache &cache)
{
    // Taken before the open, which runs in the folder the program started in.
    const QString file = QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).absoluteFilePath();
    try {
        LinkStore::OpenLinkStore(table, cache);
    } catch (const std::exception &error) {
        const AppError *own = dynamic_cast<const AppError *>(&error);
        const QString reason = own ? own->message() : QString::fromLocal8Bit(error.what());
        throw AppError(QCoreApplication::translate("StoreDialogs", "Cannot open the link table %1: %2").arg(file, reason));
    }
}

} // namespace StoreDialogs
