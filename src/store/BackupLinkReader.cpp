#include "store/BackupLinkReader.h"

#include "platform/AppError.h"
#include "store/DatabaseError.h"
#include "store/LinkSchema.h"
#include "store/LinkSnapshot.h"
#include "store/LinkStoredValues.h"
#include "store/SqliteDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

namespace {

// The first bytes of every SQLite 3 database file.
constexpr char SqliteHeader[] = "SQLite format 3";  // and its terminating zero

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw AppError(QCoreApplication::translate("BackupLinkReader", "%1 is not a backup of the links: %2").arg(path, reason));
}

} // namespace

bool BackupLinkReader::isDatabase(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(sizeof SqliteHeader) == QByteArray(SqliteHeader, sizeof SqliteHeader);
}

void BackupLinkReader::check(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, file.errorString());
    // Checked before the engine sees it, which takes an empty file for an empty database.
    if (file.read(sizeof SqliteHeader) != QByteArray(SqliteHeader, sizeof SqliteHeader))
        refuse(path, QCoreApplication::translate("BackupLinkReader", "it is not an SQLite database"));
    file.close();
    try {
        SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
        SqliteStatement columns = db.prepare(QByteArray("SELECT name FROM pragma_table_info('") + LinkSchema::TableName + "')");
        QSet<QString> names;
        while (columns.step())
            names.insert(columns.columnText(0).toCaseFolded());
        if (names.isEmpty())
            refuse(path, QCoreApplication::translate("BackupLinkReader", "it holds no table %1").arg(QLatin1String(LinkSchema::TableName)));
        for (const LinkSchema::Column &column : LinkSchema::Columns) {
            if (!names.contains(QString::fromLatin1(column.name).toCaseFolded()))
                refuse(path, QCoreApplication::translate("BackupLinkReader", "its table %1 has no column %2")
                                 .arg(QLatin1String(LinkSchema::TableName), QLatin1String(column.name)));
        }
    } catch (const DatabaseError &error) {
        refuse(path, error.message());
    }
}

BackupLinkReader::BackupLinkReader(const QString &path)
{
    check(path);
    try {
        m_rows = std::make_unique<LinkSnapshot>(path);
    } catch (const DatabaseError &error) {
        refuse(path, error.message());
    }
}

BackupLinkReader::~BackupLinkReader() = default;

qint64 BackupLinkReader::total() const
{
    return m_rows->rowCount();
}

bool BackupLinkReader::next(Record &record)
{
    if (!m_rows->next())
        return false;
    ++m_done;
    record = Record();
    record.values = LinkStoredValues::recordOf(m_rows->row(), m_zone);
    constexpr int Registered = LinkSchema::position("DateRegistered");
    if (!m_rows->row().columnIsNull(Registered))
        record.registered = m_rows->row().columnText(Registered);
    record.hasLink = true;
    return true;
}
