#include "store/LinkStore.h"

#include "store/DatabaseError.h"
#include "store/LinkCache.h"
#include "store/LinkSchema.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LinkStore {

namespace {

// Only the user reads the notes: the folder and the database files Purlnote makes are theirs alone.
constexpr mode_t PrivateFolderMode = 0700;
constexpr mode_t PrivateFileMode = 0600;

// Makes a renaming inside `folder` last through a power loss; a file system that cannot sync
// a folder keeps the rename all the same, only less surely.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Builds the empty table in a file of its own and only then gives it the database's name, so
// a start that dies half-way leaves no file that every later start would refuse.
void createDatabaseFile(const QString &file)
{
    const QString partial = QString::fromLatin1(NewDatabaseFile);
    const QString journal = partial + QStringLiteral("-journal");
    // Left by a start that died while building it: never complete, so built afresh. Its old
    // journal must go too, or the engine would play it back into the new file.
    QFile::remove(partial);
    QFile::remove(journal);

    // When creation failed, opening the missing file below raises the engine's error.
    CreateDatabase(partial);
    {
        SqliteDatabase db(partial, SqliteDatabase::OpenMode::ExistingFile);
        db.exec("PRAGMA synchronous = FULL");  // the commit syncs the file before it returns
        db.exec(LinkSchema::createTableStatement());
    }

    // Never replaces a file that took the name meanwhile.
    QFile newFile(partial);
    if (!newFile.rename(file)) {
        const QString error = newFile.errorString();
        QFile::remove(partial);
        if (!QFileInfo::exists(file))
            throw DatabaseError(QCoreApplication::translate("LinkStore", "Cannot create %1: %2").arg(file, error));
        return;
    }
    syncFolder(QFileInfo(file).path());
}

} // namespace

QString CreateDatabase(const QString &path)
{
    // Never opens an existing file: whatever is there stays as it is.
    if (QFileInfo::exists(path))
        return QCoreApplication::translate("LinkStore", "Database already exists.");
    // Made private before the engine opens it, which keeps the mode of an existing file; its
    // journal and later its -wal and -shm files take the mode of the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, PrivateFileMode);
    if (fd < 0)
        return QCoreApplication::translate("LinkStore", "Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    try {
        SqliteDatabase db(path, SqliteDatabase::OpenMode::CreateFile);
        // Writes the header page, so the file is a complete empty database rather than zero bytes.
        db.exec("VACUUM");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

void OpenLinkStore(LinkTable &table, LinkCache &cache)
{
    const QString file = QString::fromLatin1(DatabaseFile);
    // Private, as the notes in it are: a failure shows when the file is made. A folder that is
    // there already keeps its mode.
    ::mkdir(DataFolder, PrivateFolderMode);

    if (!QFileInfo::exists(file))
        createDatabaseFile(file);

    if (!QFileInfo::exists(file))
        return;
    // The cache is filled from the same pass over the rows as the table's own keys.
    table.open(file, &cache);
    table.GoToEnd();
}

} // namespace LinkStore
