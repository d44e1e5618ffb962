#include "store/LinkStore.h"

#include "store/LinkCache.h"
#include "store/LinkSchema.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace LinkStore {

QString CreateDatabase(const QString &path)
{
    // Never opens an existing file: whatever is there stays as it is.
    if (QFileInfo::exists(path))
        return QStringLiteral("Database already exists.");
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
    QDir().mkdir(QString::fromLatin1(DataFolder));  // a failure shows when the file is opened

    if (!QFileInfo::exists(file)) {
        // When creation failed, opening the missing file below raises the engine's error.
        CreateDatabase(file);
        SqliteDatabase db(file, SqliteDatabase::OpenMode::ExistingFile);
        db.exec(LinkSchema::createTableStatement());
    }

    if (!QFileInfo::exists(file))
        return;
    table.open(file);
    const QString linkColumn = table.fieldName(LinkSchema::LinkColumn);
    for (table.GoFirst(); !table.AtEnd(); table.GoNext())
        cache.append(table.fieldAsString(linkColumn));
}

} // namespace LinkStore
