#include "store/LinkSnapshot.h"

#include "store/LinkSchema.h"
#include "store/SqliteDatabase.h"

namespace {

// How long a write in progress by another program is waited for when the read starts.
constexpr char BusyTimeoutStatement[] = "PRAGMA busy_timeout = 10000";

} // namespace

LinkSnapshot::LinkSnapshot(const QString &databasePath)
    : m_db(std::make_unique<SqliteDatabase>(databasePath, SqliteDatabase::OpenMode::ExistingFile))
{
    m_db->exec(BusyTimeoutStatement);
    // The count's read takes the shared lock that the transaction keeps until the end, so the
    // count and every row are of the same state.
    m_db->exec("BEGIN");
    try {
        SqliteStatement count = m_db->prepare(QByteArray("SELECT count(*) FROM ") + LinkSchema::TableName);
        m_rowCount = count.step() ? count.columnInt64(0) : 0;
        m_rows = m_db->prepareKept(LinkSchema::selectAllStatement());
    } catch (...) {
        m_db->exec("ROLLBACK");
        throw;
    }
}

LinkSnapshot::~LinkSnapshot()
{
    m_rows.reset();
    try {
        m_db->exec("COMMIT");
        // Commits made meanwhile stayed in the log, which this read held: they go into the file
        // itself now, so it holds every row again. PASSIVE never waits, and unlike emptying the
        // log it does not make the open table take the file for changed and read its keys again.
        m_db->exec("PRAGMA wal_checkpoint(PASSIVE)");
    } catch (...) {
        // Only read: nothing to keep or lose; closing the connection ends it all the same.
    }
}

bool LinkSnapshot::next()
{
    return m_rows->step();
}
