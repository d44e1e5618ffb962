#pragma once

#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/SqliteDatabase.h"
#include "sync/SyncSession.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <algorithm>
#include <memory>

// Computers that share one sync folder, each with a link table of its own and a wall clock the
// test sets, so that a test can make changes here and there, offline, and then let them meet.
struct SyncComputer
{
    QString id;
    QString databasePath;
    qint64 skew = 0;  // this computer's wall clock against the shared one
    std::unique_ptr<SqliteDatabase> db;  // the program's side: writes the table as the link windows do
    std::unique_ptr<SyncSession> session;

    qlonglong insert(const QString &link, const QString &note, const QString &comment = QString())
    {
        SqliteStatement insert = db->prepare("INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable) "
                                             "VALUES (?1, ?2, ?3, 0, 0)");
        insert.bind(1, link);
        insert.bind(2, note);
        insert.bind(3, comment);
        insert.step();
        return db->lastInsertRowId();
    }
    void setNote(qlonglong id, const QString &note) { set("MemoData", id, note); }
    void setLink(qlonglong id, const QString &link) { set("Link", id, link); }
    void setDisable(qlonglong id, bool disable) { set("Disable", id, disable); }
    void remove(qlonglong id)
    {
        SqliteStatement remove = db->prepare("DELETE FROM LinkTable WHERE ID = ?1");
        remove.bind(1, id);
        remove.step();
    }
    qlonglong idOf(const QString &link)
    {
        SqliteStatement find = db->prepare("SELECT ID FROM LinkTable WHERE lower(Link) = lower(?1)");
        find.bind(1, link);
        return find.step() ? find.columnInt64(0) : 0;
    }
    QList<qlonglong> ids()
    {
        QList<qlonglong> ids;
        SqliteStatement select = db->prepare("SELECT ID FROM LinkTable ORDER BY ID");
        while (select.step())
            ids << select.columnInt64(0);
        return ids;
    }
    // Every row as one line, in the order of its link ignoring case: what the user sees.
    QStringList table()
    {
        QStringList rows;
        SqliteStatement select = db->prepare("SELECT Link, MemoData, Comments, Enscript, Disable FROM LinkTable");
        while (select.step()) {
            QStringList fields;
            for (int i = 0; i < 5; ++i)
                fields << select.column(i).toString();
            rows << fields.join(QLatin1Char('|'));
        }
        std::sort(rows.begin(), rows.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return rows;
    }
    QString note(const QString &link)
    {
        SqliteStatement find = db->prepare("SELECT MemoData FROM LinkTable WHERE lower(Link) = lower(?1)");
        find.bind(1, link);
        return find.step() ? find.columnText(0) : QStringLiteral("<none>");
    }

private:
    void set(const char *column, qlonglong id, const QVariant &value)
    {
        SqliteStatement update = db->prepare(QByteArray("UPDATE LinkTable SET ") + column + " = ?1 WHERE ID = ?2");
        update.bind(1, value);
        update.bind(2, id);
        update.step();
    }
};

class SyncComputers
{
public:
    // `root`: a folder of the test's own; the sync folder is root/folder.
    SyncComputers(const QString &root, int count)
        : m_root(root)
    {
        QDir().mkpath(folder());
        for (int i = 0; i < count; ++i) {
            auto computer = std::make_unique<SyncComputer>();
            computer->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            computer->databasePath = QDir(root).filePath(QStringLiteral("table%1.mdb").arg(i));
            LinkStore::CreateDatabase(computer->databasePath);
            computer->db = std::make_unique<SqliteDatabase>(computer->databasePath,
                                                            SqliteDatabase::OpenMode::ExistingFile);
            computer->db->exec(LinkSchema::createTableStatement());
            computer->db->useWriteAheadLog();
            m_computers.push_back(std::move(computer));
            open(i);
        }
    }

    QString folder() const { return QDir(m_root).filePath(QStringLiteral("folder")); }
    SyncComputer &operator[](int i) { return *m_computers.at(size_t(i)); }
    int size() const { return int(m_computers.size()); }
    qint64 wall = 1'766'000'000'000;  // the shared clock, which a test moves on

    // A new session, as at the program's next start.
    void open(int i)
    {
        SyncComputer &c = (*this)[i];
        c.session.reset();
        c.session = std::make_unique<SyncSession>(c.databasePath, folder(), c.id,
                                                  [this, &c] { return wall + c.skew; });
    }
    SyncSession::Report run(int i) { return (*this)[i].session->run(); }
    // Every computer runs until each has seen everything: two rounds.
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < size(); ++i)
                run(i);
        }
    }

private:
    QString m_root;
    std::vector<std::unique_ptr<SyncComputer>> m_computers;
};
