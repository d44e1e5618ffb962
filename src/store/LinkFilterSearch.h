#pragma once

#include "store/LinkTextCopy.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The link manager's filter, off the user-interface thread: which rows hold a text in Link,
// MemoData or Comments, ignoring letter case, in ID order. A thread of its own reads the
// table's texts into a LinkTextCopy as soon as it is made, and then answers each find(): a
// find() abandons the search before it at once, so that only the last text typed is answered.
// A text that holds the one answered last (the next letter typed) is looked for among its rows
// alone. The threads live as long as the object; the memory they searched with is handed back
// to the system when it goes.
class LinkFilterSearch : public QObject
{
    Q_OBJECT

public:
    // Reads the file at `databasePath` through a connection of its own.
    explicit LinkFilterSearch(QString databasePath, QObject *parent = nullptr);
    ~LinkFilterSearch() override;

    // Starts looking for `text` (not empty) among the rows `within` (IDs; all rows when not
    // given); gives the number found() will carry.
    quint64 find(const QString &text, std::optional<QList<qlonglong>> within = std::nullopt);
    // Abandons the search that runs, if any; nothing more is found for it.
    void abandon();

    // Before the next search, the copy holds these texts for row `id` (stored or changed), or
    // no longer holds the row.
    void rowStored(qlonglong id, const QString &link, const QString &note, const QString &comments);
    void rowRemoved(qlonglong id);
    // Another program changed the file: the copy is read again before the next search.
    void fileChanged();

    // Memory the copy holds now; 0 before it was read.
    qsizetype heldBytes() const;

signals:
    // Queued to the object's thread. `search` is find()'s number; `ids` are in the order of
    // its `within`, else ascending.
    void found(quint64 search, const QList<qlonglong> &ids);
    void failed(quint64 search, const QString &message);

private:
    void run();
    LinkTextCopy::Found search(const QByteArray &needle);
    // The rows of `within` that are among `found` (ascending), in the order of `within`.
    static QList<qlonglong> among(const QList<qlonglong> &found, const QList<qlonglong> &within);

    const QString m_databasePath;
    const unsigned m_parts;
    // The search's further parts, on threads kept for it.
    std::unique_ptr<QThreadPool> m_helpers = std::make_unique<QThreadPool>();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending = false;
    bool m_reread = true;
    std::vector<std::function<void(LinkTextCopy &)>> m_edits;
    std::optional<QString> m_text;
    std::optional<QList<qlonglong>> m_within;
    quint64 m_searches = 0;
    std::atomic<bool> m_abandon{false};
    std::atomic<bool> m_stopReading{false};   // the object goes: a read under way ends
    std::atomic<qsizetype> m_heldBytes{0};

    // Only the worker's from here on.
    LinkTextCopy m_copy;
    QByteArray m_lastNeedle;
    LinkTextCopy::Found m_last;
    bool m_haveLast = false;

    std::thread m_worker;              // last: it starts once everything above is made
};
