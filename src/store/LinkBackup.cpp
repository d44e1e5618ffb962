#include "store/LinkBackup.h"

#include "platform/AppError.h"
#include "store/DurableSave.h"
#include "store/LinkStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace LinkBackup {

namespace {

constexpr qint64 ChunkSize = 1 << 20;

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw AppError(QStringLiteral("Cannot back up the links to %1: %2").arg(path, reason));
}

} // namespace

void BackUpDatabase(const QString &databasePath, const QString &folder)
{
    const QDir target(folder);
    const QString targetFile = target.absoluteFilePath(QFileInfo(QString::fromLatin1(LinkStore::DatabaseFile)).fileName());
    if (databasePath.isEmpty())
        fail(targetFile, QStringLiteral("the link table is not open"));
    if (!QFileInfo(folder).isDir())
        fail(targetFile, QStringLiteral("the folder does not exist"));
    if (target.exists(QString::fromLatin1(LinkStore::DatabaseFile))) {
        fail(targetFile, QStringLiteral("the folder holds a link table of its own (%1)")
                             .arg(QString::fromLatin1(LinkStore::DatabaseFile)));
    }

    QFile source(databasePath);
    if (!source.open(QIODevice::ReadOnly))
        fail(targetFile, QStringLiteral("%1: %2").arg(databasePath, source.errorString()));
    // Also through links: the rename would put a copy in place of the open file, and every
    // later write would go to the file it replaced.
    const QString existing = QFileInfo(targetFile).canonicalFilePath();
    if (!existing.isEmpty() && existing == QFileInfo(databasePath).canonicalFilePath())
        fail(targetFile, QStringLiteral("this is the link table itself"));

    QSaveFile copy(targetFile);
    if (!copy.open(QIODevice::WriteOnly))
        fail(targetFile, copy.errorString());
    for (QByteArray chunk = source.read(ChunkSize); !chunk.isEmpty(); chunk = source.read(ChunkSize)) {
        if (copy.write(chunk) != chunk.size())
            fail(targetFile, copy.errorString());
    }
    if (source.error() != QFileDevice::NoError)
        fail(targetFile, QStringLiteral("%1: %2").arg(databasePath, source.errorString()));
    if (const QString reason = DurableSave::commit(copy); !reason.isEmpty())
        fail(targetFile, reason);
}

} // namespace LinkBackup
