/*
 * Backs up a link database that is in use and checks the LinkData.mdb that appears in the chosen
 * folder: it must be complete, replace the previous copy and hold a single state even while
 * another connection commits. Backups that are refused or fail must throw an AppError and leave
 * the files on both sides as they were. Another test makes sure that backups and the checks of
 * BackupLinkReader do not cost the open table its write-ahead log. Each test builds its own
 * StoreFolder, which makes a fresh temporary folder current and opens the store there.
 */
#include "TableRows.h"
#include "commentsrewriter_helper.h"
#include "platform/AppError.h"
#include "storefolder_helper.h"
#include "store/BackupLinkReader.h"
#include "store/LinkBackup.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <functional>

namespace {

using Rows = QList<QVariantList>;

// Every row of a database file as SQLite itself reads it, after a full integrity check.
Rows rowsOf(const QString &path, QString &problem)
{
    // Errors come back through `problem`, which is written only on failure, so several calls can
    // share one string and one check after them.
    try {
        SqliteDatabase db(path, SqliteDatabase::OpenMode::ExistingFile);
        SqliteStatement check = db.prepare("PRAGMA integrity_check");
        if (!check.step() || check.column(0).toString() != QLatin1String("ok"))
            problem = QStringLiteral("integrity check failed");
        return tableRows(db);
    } catch (const std::exception &error) {
        problem = QString::fromUtf8(error.what());
    }
    return {};
}

// The number of rows another program (the sqlite3 shell) reads from `path`; -1 when it cannot.
int rowsSeenByAnotherProgram(const QString &path)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM LinkTable")});
    // Also covers a shell that could not be started or did not end within the default wait.
    if (!shell.waitForFinished() || shell.exitCode() != 0)
        return -1;
    // toInt() gives 0 for text that is no number, so only the flag tells an empty table from an
    // error.
    bool ok = false;
    const int rows = shell.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? rows : -1;
}

QStringList filesIn(const QString &folder)
{
    // Hidden and system entries are listed too, so that a temporary file or a log left beside a
    // copy shows up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestLinkBackup : public QObject
{
    Q_OBJECT

private slots:
    void copyIsCompleteAndReplacesThePrevious()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        // The memos alone come to 15,000 characters, so the table fills several database pages.
        for (int i = 0; i < 50; ++i)
            store.addRow(QStringLiteral("http://%1.example/").arg(i), QString(300, QChar('m')), QStringLiteral("c%1").arg(i));
        const QString folder = store.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkdir(folder));
        const QString copy = folder + QStringLiteral("/LinkData.mdb");

        // The first round creates the copy, the second replaces it after the table has changed.
        for (int round = 0; round < 2; ++round) {
            LinkBackup::BackUpDatabase(store.table.databasePath(), folder);
            QString problem;
            const Rows stored = rowsOf(store.table.databasePath(), problem);
            const Rows copied = rowsOf(copy, problem);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(copied.size(), store.table.RowCount());
            QCOMPARE(copied, stored);
            // Nothing else may remain in the folder, neither a working file nor a log.
            QCOMPARE(filesIn(folder), QStringList { QStringLiteral("LinkData.mdb") });
            // In rollback-journal mode, unlike the table's own file: complete by itself and
            // readable where no log can be made beside it.
            QCOMPARE(bytesOf(copy).mid(18, 2), QByteArray("\x01\x01"));
            // The second round must bring this row and drop the deleted first one.
            store.addRow(QStringLiteral("http://late.example/"), QStringLiteral("late"), QString());
            // DeleteRow() takes the current row, so the table is first moved to its beginning.
            store.table.GoFirst();
            store.table.DeleteRow();
        }
        // The table goes on working on its own file.
        store.addRow(QStringLiteral("http://after.example/"), QString(), QString());
        QString problem;
        // Each round adds one row and deletes one, so the last copy was taken at 50 rows; the row
        // added since makes 51 in the table.
        QCOMPARE(rowsOf(copy, problem).size(), store.table.RowCount() - 1);
    }

    // Another program rewrites one column of every row, one transaction after another, while
    // backups are taken: each copy must hold one transaction's state, never half of two.
    void copyIsOneStateWhileAnotherProgramCommits()
    {
        StoreFolder store;
        QVERIFY(store.isValid());
        {
            // The block closes this connection before the writer and the backups begin.
            SqliteDatabase db(store.table.databasePath(), SqliteDatabase::OpenMode::ExistingFile);
            db.writeInTransaction([&db] {
                // Every row starts with the same Comments, so the table is in one state from the
                // outset. 60,000 memos of 200 characters make about 12 MB, which gives the writer
                // time to commit while a copy is under way.
                db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                        "INSERT INTO LinkTable (Link, MemoData, Comments, Enscript, Disable) "
                        "SELECT 'http://' || i || '.example/', printf('%.200c', 'm'), '0', 0, 0 FROM n");
            });
        }
        const QString folder = store.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkdir(folder));

        // Declared after the store, so that on an early return its destructor joins the thread
        // before the temporary folder goes away.
        CommentsRewriter writer(store.table.databasePath());
        // Torn copies are collected, not failed on at once, so that the message lists them all.
        QStringList torn;
        for (int copy = 0; copy < 8; ++copy) {
            LinkBackup::BackUpDatabase(store.table.databasePath(), folder);
            QString problem;
            // Opened anew for each copy and closed at the end of the pass, before the next backup
            // replaces the file.
            SqliteDatabase db(folder + QStringLiteral("/LinkData.mdb"), SqliteDatabase::OpenMode::ExistingFile);
            SqliteStatement states = db.prepare("SELECT count(DISTINCT Comments), count(*) FROM LinkTable");
            QVERIFY(states.step());
            // Two distinct values would mean rows from two rounds of the writer, for example some
            // with 7 and the rest with 8.
            if (states.columnInt64(0) != 1 || states.columnInt64(1) != 60000)
                torn << QStringLiteral("copy %1: %2 states, %3 rows").arg(copy).arg(states.columnInt64(0)).arg(states.columnInt64(1));
        }
        const int commits = writer.stop();
        QVERIFY2(torn.isEmpty(), qPrintable(torn.join(QStringLiteral("; "))));
        // A count of 1 would mean no commit beyond the one the writer's constructor waits for, and
        // so no proof that the copies met a busy database.
        QVERIFY2(commits > 1, qPrintable(QString::number(commits)));
        QCOMPARE(filesIn(folder), QStringList { QStringLiteral("LinkData.mdb") });
    }

    // BackUp, and the checks of a file chosen to restore or import (which may be the table's
    // own), leave the table's hold on its file alone: another program that reads it afterwards
    // and ends must not take the log away from under the table, whose later rows would then go
    // into a deleted file that nobody else sees.
    void tableKeepsItsLogWhenAnotherProgramComesAndGoes_data()
    {
        QTest::addColumn<std::function<void(const QString &, const QString &)>>("look");
        // Wrapping the lambda in std::function gives the value exactly the type of the column,
        // which QtTest insists on; a bare lambda has a type of its own.
        QTest::newRow("backup") << std::function([](const QString &table, const QString &folder) {
            LinkBackup::BackUpDatabase(table, folder);
        });
        QTest::newRow("restore check") << std::function([](const QString &table, const QString &) {
            BackupLinkReader::check(table);
        });
        QTest::newRow("import's choice of reader") << std::function([](const QString &table, const QString &) {
            // A failed QVERIFY returns only from this lambda, but the failure is recorded and the
            // test still counts as failed.
            QVERIFY(BackupLinkReader::isDatabase(table));
        });
    }

    void tableKeepsItsLogWhenAnotherProgramComesAndGoes()
    {
        QFETCH(std::function<void(const QString &, const QString &)>, look);
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed (scripts/deps.sh test)");
        StoreFolder store;
        QVERIFY(store.isValid());
        store.addRow(QStringLiteral("http://before.example/"), QString(), QString());
        const QString folder = store.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = store.table.databasePath();
        look(path, folder);
        // SQLite deletes the log when the last connection closes, and the shell knows by the
        // table's locks that it is not the last. On POSIX systems a process loses all its locks on
        // a file when it closes any descriptor of it, so `look` could drop them merely by opening
        // and closing the file.
        QCOMPARE(rowsSeenByAnotherProgram(path), 1);
        QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
        store.addRow(QStringLiteral("http://after.example/"), QString(), QString());
        // The new row went through the table's old connection; the shell sees it only if both
        // still use the same log.
        QCOMPARE(rowsSeenByAnotherProgram(path), 2);
    }

    void refusedTargets_data()
    {
        QTest::addColumn<QString>("folder");       // below the store's folder; "." is the folder itself
        QTest::addColumn<QString>("reason");
        QTest::newRow("the working folder, holding Data/LinkData.mdb") << "." << "holds a link table of its own";
        QTest::newRow("another folder holding Data/LinkData.mdb") << "other" << "holds a link table of its own";
        QTest::newRow("the database file itself") << "Data" << "the link table itself";
        // The path differs from the table's, so the refusal has to recognise the file behind the
        // link.
        QTest::newRow("a link to the database file") << "linked" << "the link table itself";
        QTest::newRow("missing folder") << "missing" << "the folder does not exist";
    }

    void refusedTargets()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        StoreFolder store;
        QVERIFY(store.isValid());
        store.addRow(QStringLiteral("http://a.example/"), QStringLiteral("memo"), QString());
        QVERIFY(QDir().mkpath(store.filePath(QStringLiteral("other/Data"))));
        // This is no database at all: the file's presence in Data is enough for the refusal,
        // whatever it holds.
        QVERIFY(writeBytes(store.filePath(QStringLiteral("other/Data/LinkData.mdb")), "theirs"));
        QVERIFY(QDir().mkdir(store.filePath(QStringLiteral("linked"))));
        QVERIFY(QFile::link(store.table.databasePath(), store.filePath(QStringLiteral("linked/LinkData.mdb"))));
        const QByteArray before = bytesOf(store.table.databasePath());
        const QString target = store.filePath(folder);
        // For the missing folder this list is empty, and it must be so afterwards.
        const QStringList filesBefore = filesIn(target);

        try {
            LinkBackup::BackUpDatabase(store.table.databasePath(), target);
            QFAIL("the backup was not refused");
        } catch (const AppError &error) {
            // The target "." gives a path ending in "/.", while the message shows the cleaned
            // form.
            QVERIFY2(error.message().contains(reason) && error.message().contains(QDir::cleanPath(target)),
                     qPrintable(error.message()));
        }
        QCOMPARE(filesIn(target), filesBefore);
        QCOMPARE(bytesOf(store.table.databasePath()), before);
        QCOMPARE(bytesOf(store.filePath(QStringLiteral("other/Data/LinkData.mdb"))), QByteArray("theirs"));
        // A refusal must leave the table in working order: one row from before and this one make
        // the two counted below.
        store.addRow(QStringLiteral("http://b.example/"), QString(), QString());
        QString problem;
        QCOMPARE(rowsOf(store.table.databasePath(), problem).size(), 2);
    }

    void failedCopyKeepsThePreviousBackup_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("reason");
        QTest::newRow("table not open") << "" << "not open";
        QTest::newRow("source missing") << "gone.mdb" << "gone.mdb";
        QTest::newRow("source is a folder") << "Data" << "Data";
        // Opens, then fails on the first read, as a copy that breaks off part way.
        QTest::newRow("source read fails") << "/proc/self/mem" << "/proc/self/mem";
    }

    void failedCopyKeepsThePreviousBackup()
    {
        QFETCH(QString, source);
        QFETCH(QString, reason);
        StoreFolder store;
        QVERIFY(store.isValid());
        const QString folder = store.filePath(QStringLiteral("backups"));
        QVERIFY(QDir().mkdir(folder));
        // Plain text will do, since the old copy only has to survive byte for byte.
        QVERIFY(writeBytes(folder + QStringLiteral("/LinkData.mdb"), "previous backup"));

        // An empty source stays empty, as absoluteFilePath() would turn it into the store's
        // folder. Relative names are placed below that folder, and the absolute /proc path passes
        // unchanged.
        const QString path = source.isEmpty() ? QString() : QDir(store.path()).absoluteFilePath(source);
        try {
            LinkBackup::BackUpDatabase(path, folder);
            QFAIL("the backup did not fail");
        } catch (const AppError &error) {
            // The message has to name both ends, what could not be read and the folder the copy
            // was meant for.
            QVERIFY2(error.message().contains(reason) && error.message().contains(folder), qPrintable(error.message()));
        }
        // A copy that broke off must not leave its unfinished file behind.
        QCOMPARE(filesIn(folder), QStringList { QStringLiteral("LinkData.mdb") });
        QCOMPARE(bytesOf(folder + QStringLiteral("/LinkData.mdb")), QByteArray("previous backup"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include belongs to it, because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLinkBackup)
#include "tst_linkbackup.moc"
