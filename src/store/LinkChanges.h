#pragma once

#include "store/LinkCacheFollower.h"

#include <QObject>
#include <QString>

#include <functional>

class LinkCache;
class LinkTable;

// The one way a window changes the link table: each call writes the table first and, once the
// write has landed, tells what changed by the row's ID, so that LinkCache and every list model
// follow from the signals rather than from each command. A write the table refuses throws,
// leaves no row pending and emits nothing.
//
// `position` is the row's place in table order (0-based) as it was before the write; the cache,
// which holds the links in table order, finds its entry by it.
class LinkChanges : public QObject
{
    Q_OBJECT

public:
    // Fills the pending row's fields.
    using Write = std::function<void(LinkTable &)>;

    // The cache follows the signals from here on.
    LinkChanges(LinkTable &table, LinkCache &cache, QObject *parent = nullptr);

    LinkTable &table() const { return m_table; }

    // Follows the file when another program has committed to it since the table read its keys:
    // the table's keys and the cache are read again and fileChanged() tells the views; true
    // then. Each write below follows the file first, so it finds the row as the file holds it.
    bool followFile();

    // Stores a new row filled by `write`; gives its ID.
    qlonglong insertRow(const Write &write);
    // Writes the row with ID `id`; false, with nothing written, when the table no longer holds it.
    bool changeRow(qlonglong id, const Write &write);
    // Deletes the row with ID `id`; false when the table no longer holds it.
    bool removeRow(qlonglong id);

signals:
    void rowInserted(qlonglong id, int position, const QString &link);
    void rowChanged(qlonglong id, int position, const QString &oldLink, const QString &newLink);
    void rowRemoved(qlonglong id, int position, const QString &oldLink);
    // The table's keys and the cache were read again from a file another program changed.
    void fileChanged();

private:
    // Posts the row begun by `begin`; a refused post leaves no row pending, so that nothing the
    // table refused is stored later behind the user's back.
    void post(const std::function<void()> &begin, const Write &write);

    LinkTable &m_table;
    LinkCache &m_links;
    LinkCacheFollower m_cache;
};
