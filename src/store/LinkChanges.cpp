#include "store/LinkChanges.h"

#include "store/LinkTable.h"

LinkChanges::LinkChanges(LinkTable &table, LinkCache &cache, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_links(cache)
    , m_cache(table, cache)
{
}

void LinkChanges::post(const std::function<void()> &begin, const Write &write)
{
    try {
        begin();
        write(m_table);
        m_table.PostRow();
    } catch (...) {
        m_table.CancelRow();
        throw;
    }
}

bool LinkChanges::followFile()
{
    if (!m_table.isOpen() || !m_table.RereadRows(&m_links))
        return false;
    emit fileChanged();
    return true;
}

qlonglong LinkChanges::insertRow(const Write &write)
{
    followFile();
    post([this] { m_table.BeginInsert(); }, write);
    const qlonglong id = m_table.RowId();
    const QString link = m_table.fieldAsString(QStringLiteral("Link"));
    // The cache first, as the watcher reads it; the views follow the signal.
    m_cache.inserted(link);
    emit rowInserted(id, m_table.RowCount() - 1, link);
    return id;
}

bool LinkChanges::changeRow(qlonglong id, const Write &write)
{
    followFile();
    // The row by its ID: another row may hold the same link in other case.
    if (!m_table.LocateId(id))
        return false;
    const int position = m_table.RowNumber() - 1;
    const QString oldLink = m_table.fieldAsString(QStringLiteral("Link"));
    // A row missing from the cache is an error before anything changes.
    m_cache.entryOf(position, oldLink, m_table.RowCount());
    post([this] { m_table.BeginEdit(); }, write);
    const QString newLink = m_table.fieldAsString(QStringLiteral("Link"));
    m_cache.changed(position, m_table.RowCount(), oldLink, newLink);
    emit rowChanged(id, position, oldLink, newLink);
    return true;
}

bool LinkChanges::removeRow(qlonglong id)
{
    followFile();
    if (!m_table.LocateId(id))
        return false;
    const int position = m_table.RowNumber() - 1;
    const QString oldLink = m_table.fieldAsString(QStringLiteral("Link"));
    m_cache.entryOf(position, oldLink, m_table.RowCount());
    // A refused delete is rolled back by the table and thrown before anything here changes.
    m_table.DeleteRow();
    m_cache.removed(position, m_table.RowCount() + 1, oldLink);
    emit rowRemoved(id, position, oldLink);
    return true;
}
