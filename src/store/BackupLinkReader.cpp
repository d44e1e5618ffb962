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

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

// The first bytes of every SQLite 3 database file.
constexpr char SqliteHeader[] = "SQLite format 3";  // and its terminating zero

// The file's first bytes, read through the engine's own file layer, or the system's words for
// why they cannot be. Closing a descriptor of our own would drop every lock this process's
// connections hold on that file (the link table's, when it is the one chosen), after which
// another program ending its connection deletes the table's log; the engine's layer keeps such
// a descriptor open until those connections end.
std::optional<QByteArray> headerOf(const QString &path, QString &reason)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    const QByteArray name = QFile::encodeName(path);
    const std::unique_ptr<const char, decltype(&sqlite3_free_filename)> filename(
        sqlite3_create_filename(name.constData(), "", "", 0, nullptr), &sqlite3_free_filename);
    const std::unique_ptr<sqlite3_file, decltype(&sqlite3_free)> file(
        static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile)), &sqlite3_free);
    if (!filename || !file) {
        reason = QString::fromLocal8Bit(std::strerror(ENOMEM));
        return std::nullopt;
    }
    errno = 0;
    int flags = 0;
    if (vfs->xOpen(vfs, filename.get(), file.get(), SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) != SQLITE_OK) {
        reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EACCES));
        return std::nullopt;
    }
    QByteArray header(sizeof SqliteHeader, '\0');
    const int rc = file->pMethods->xRead(file.get(), header.data(), int(header.size()), 0);
    file->pMethods->xClose(file.get());
    if (rc != SQLITE_OK)
        header.clear();  // shorter than a header (SQLITE_IOERR_SHORT_READ), or unreadable
    return header;
}

[[noreturn]] void refuse(const QString &path, const QString &reason)
{
    throw AppError(QCoreApplication::translate("BackupLinkReader", "%1 is not a backup of the links: %2").arg(path, reason));
}

} // namespace

bool BackupLinkReader::isDatabase(const QString &path)
{
    QString reason;
    return headerOf(path, reason) == QByteArray(SqliteHeader, sizeof SqliteHeader);
}

void BackupLinkReader::check(const QString &path)
{
    QString reason;
    const std::optional<QByteArray> header = headerOf(path, reason);
    if (!header)
        refuse(path, reason);
    // Checked before the engine sees it, which takes an empty file for an empty database.
    if (*header != QByteArray(SqliteHeader, sizeof SqliteHeader))
        refuse(path, QCoreApplication::translate("BackupLinkReader", "it is not an SQLite database"));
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
