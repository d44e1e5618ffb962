#include "app/StoreDialogs.h"

#include "platform/AppError.h"
#include "store/LinkStore.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace StoreDialogs {

namespace {

constexpr char ExportDialogName[] = "SaveDialog1";
constexpr char BackupDialogName[] = "JvSelectDirectory1";
constexpr char XmlFilter[] = "Xml (*.xml)";
constexpr char AnyFileFilter[] = "Any File (*)";
constexpr char XmlSuffix[] = "xml";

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
    dialog.setNameFilters({ QLatin1String(XmlFilter), QLatin1String(AnyFileFilter) });
    dialog.selectNameFilter(QLatin1String(XmlFilter));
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

void openLinkStore(LinkTable &table, LinkCache &cache)
{
    // Taken before the open, which runs in the folder the program started in.
    const QString file = QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).absoluteFilePath();
    try {
        LinkStore::OpenLinkStore(table, cache);
    } catch (const std::exception &error) {
        const AppError *own = dynamic_cast<const AppError *>(&error);
        const QString reason = own ? own->message() : QString::fromLocal8Bit(error.what());
        throw AppError(QStringLiteral("Cannot open the link table %1: %2").arg(file, reason));
    }
}

} // namespace StoreDialogs
