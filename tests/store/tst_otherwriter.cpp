#include "StoredLinks.h"
#include "store/DatabaseError.h"
#include "store/LinkCache.h"
#include "store/LinkChanges.h"
#include "store/LinkStore.h"
#include "store/LinkTable.h"
#include "store/SqliteDatabase.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <thread>

namespace {

const QString DbFile = QString::fromLatin1(LinkStore::DatabaseFile);

void writeLink(LinkTable &table, const QString &link, const QString &note)
{
    table.setFieldString(QStringLiteral("Link"), link);
    table.setFieldString(QStringLiteral("MemoData"), note);
}

// Another program's statement, on a connection of its own.
void otherProgram(const QByteArray &sql)
{
    SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
    other.exec(sql);
}

} // namespace

// The table's file is written by another program while the table is open: the table waits for
// its writes, serves no row read before its commits, and its changes follow the file.
class TestOtherWriter : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::unique_ptr<LinkTable> m_table;
    std::unique_ptr<LinkCache> m_cache;
    std::unique_ptr<LinkChanges> m_changes;

    // Rows "http://h/a" ... with notes "note a" ..., IDs 1, 2, ...
    void openWith(const QStringList &names)
    {
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        m_changes = std::make_unique<LinkChanges>(*m_table, *m_cache);
        LinkStore::OpenLinkStore(*m_table, *m_cache);
        for (const QString &name : names)
            m_changes->insertRow([&name](LinkTable &t) { writeLink(t, "http://h/" + name, "note " + name); });
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
    }

    void cleanup()
    {
        m_changes.reset();
        m_table.reset();
        m_cache.reset();
        QDir::setCurrent(m_oldCwd);
        m_dir.reset();
    }

    // A write another program holds for a moment is waited for, not refused.
    void writesWaitForAnotherWriter_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("new") << "new";
        QTest::newRow("edit") << "edit";
        QTest::newRow("delete") << "delete";
    }

    void writesWaitForAnotherWriter()
    {
        QFETCH(QString, operation);
        openWith({"a", "b"});
        QSemaphore locked;
        std::thread writer([&locked] {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            other.writeInTransaction([&] {
                other.exec("INSERT INTO LinkTable (Link) VALUES ('http://h/other')");
                locked.release();
                QThread::msleep(500);
            });
        });
        locked.acquire();
        bool stored = false;
        try {
            if (operation == "new")
                stored = m_changes->insertRow([](LinkTable &t) { writeLink(t, "http://h/new", "n"); }) != 0;
            else if (operation == "edit")
                stored = m_changes->changeRow(1, [](LinkTable &t) { writeLink(t, "http://h/edited", "e"); });
            else
                stored = m_changes->removeRow(1);
        } catch (const AppError &error) {
            writer.join();
            QFAIL(qPrintable(error.message()));
        }
        writer.join();
        QVERIFY(stored);
        const QStringList links = StoredLinks::links(*m_table);
        QVERIFY(links.contains("http://h/other"));
        QCOMPARE(links.contains("http://h/new"), operation == "new");
        QCOMPARE(links.contains("http://h/edited"), operation == "edit");
        QCOMPARE(links.contains("http://h/a"), operation == "new");
    }

    // Opening while another program holds the whole file for a moment (as when it recovers the
    // log a killed writer left, or checkpoints it at its close) waits, not fails at start.
    void openingWaitsForAnotherProgramHoldingTheFile()
    {
        openWith({"a"});
        m_changes.reset();
        m_table.reset();
        QSemaphore locked;
        std::thread holder([&locked] {
            SqliteDatabase other(DbFile, SqliteDatabase::OpenMode::ExistingFile);
            other.exec("PRAGMA locking_mode = EXCLUSIVE");
            other.exec("BEGIN EXCLUSIVE");
            other.exec("SELECT count(*) FROM LinkTable");
            locked.release();
            QThread::msleep(500);
            other.exec("COMMIT");
        }); // the lock goes with the connection
        locked.acquire();
        m_table = std::make_unique<LinkTable>();
        m_cache = std::make_unique<LinkCache>();
        try {
            LinkStore::OpenLinkStore(*m_table, *m_cache);
        } catch (const AppError &error) {
            holder.join();
            QFAIL(qPrintable(error.message()));
        }
        holder.join();
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), QStringList{"http://h/a"});
    }

    // A lock held past the wait is refused in plain words, not with the engine's.
    void lockHeldTooLongIsSaidPlainly()
    {
        openWith({"a"});
        SqliteDatabase holder(DbFile, SqliteDatabase::OpenMode::ExistingFile);
        holder.exec("BEGIN IMMEDIATE");
        SqliteDatabase impatient(DbFile, SqliteDatabase::OpenMode::ExistingFile);
        impatient.waitWhileBusy(0);
        try {
            impatient.writeInTransaction([&impatient] { impatient.exec("DELETE FROM LinkTable"); });
            QFAIL("the write went through a held lock");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().startsWith("Another program kept the link table busy"), qPrintable(error.message()));
        }
        holder.exec("ROLLBACK");
        QCOMPARE(StoredLinks::links(*m_table), QStringList{"http://h/a"});
    }

    // Rows read ahead with the one before them are not served once another program changed
    // or deleted them: its note would pop up with the old text.
    void readAheadRowsFollowTheFile_data()
    {
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<bool>("found");
        QTest::newRow("changed") << QByteArray("UPDATE LinkTable SET MemoData = 'new c' WHERE ID = 3") << true;
        QTest::newRow("deleted") << QByteArray("DELETE FROM LinkTable WHERE ID = 3") << false;
    }

    void readAheadRowsFollowTheFile()
    {
        QFETCH(QByteArray, change);
        QFETCH(bool, found);
        openWith({"a", "b", "c", "d"});
        // As the watcher visits: one row, then the next, which reads the rows after it too.
        QVERIFY(m_table->LocateLink("http://h/a"));
        QVERIFY(m_table->LocateLink("http://h/b"));
        QCOMPARE(m_table->fieldAsString("MemoData"), "note b");
        otherProgram(change);
        QCOMPARE(m_table->LocateLink("http://h/c"), found);
        if (found)
            QCOMPARE(m_table->fieldAsString("MemoData"), "new c");
        QVERIFY(m_table->LocateLink("http://h/d"));
        QCOMPARE(m_table->fieldAsString("MemoData"), "note d");
    }

    // Rows another program re-linked, added or deleted are changed as the file holds them,
    // and the cache holds the file's links afterwards.
    void changesFollowTheFile()
    {
        openWith({"a", "b", "c"});
        QSignalSpy followed(m_changes.get(), &LinkChanges::fileChanged);
        otherProgram("UPDATE LinkTable SET Link = 'http://h/z' WHERE ID = 1");
        otherProgram("INSERT INTO LinkTable (Link) VALUES ('http://h/added')");
        otherProgram("DELETE FROM LinkTable WHERE ID = 2");

        QVERIFY(m_changes->changeRow(1, [](LinkTable &t) { writeLink(t, "http://h/y", "y"); }));
        QCOMPARE(followed.count(), 1);
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), StoredLinks::links(*m_table));
        QVERIFY(m_cache->match("http://h/added").found());

        otherProgram("UPDATE LinkTable SET Link = 'http://h/x' WHERE ID = 3");
        QVERIFY(m_changes->removeRow(3));
        QVERIFY(!m_changes->removeRow(2));
        QCOMPARE(followed.count(), 2);
        QCOMPARE(StoredLinks::links(*m_table), QStringList({"http://h/y", "http://h/added"}));
        QCOMPARE(StoredLinks::cacheLinks(*m_cache), StoredLinks::links(*m_table));
        QCOMPARE(m_table->rowIds(), QList<qlonglong>({1, 4}));

        // Nothing changed since: nothing is read again.
        QVERIFY(!m_changes->followFile());
        QCOMPARE(followed.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestOtherWriter)
#include "tst_otherwriter.moc"
