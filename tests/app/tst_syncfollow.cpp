#include "MainFormFixture.h"
#include "app/MainForm.h"
#include "settings/SyncSettings.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/SqliteDatabase.h"
#include "sync/SyncJournalFormat.h"
#include "sync/SyncSession.h"

#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

// The running program synced with another computer: what comes in reaches the cache and the
// table at once, the link windows' changes go out, and the main window tells how it stands.
class TestSyncFollow : public QObject
{
    Q_OBJECT

    static constexpr int WaitMs = 20000;

private slots:
    void theMainWindowFollowsTheOtherComputer()
    {
        MainFormFixture fixture;
        QTemporaryDir other;
        const QString folder = other.filePath(QStringLiteral("folder"));
        QDir().mkpath(folder);
        // The other computer, with a link of its own already journalled.
        const QString otherTable = other.filePath(QStringLiteral("other.mdb"));
        LinkStore::CreateDatabase(otherTable);
        SqliteDatabase otherDb(otherTable, SqliteDatabase::OpenMode::ExistingFile);
        otherDb.exec(LinkSchema::createTableStatement());
        otherDb.exec("INSERT INTO LinkTable (Link, MemoData) VALUES ('https://other.example/*', 'from there')");
        SyncSession otherSide(otherTable, folder, QUuid::createUuid().toString(QUuid::WithoutBraces));
        otherSide.run();

        SyncSettings::setFolder(settingsFileNameFor(QCoreApplication::applicationFilePath()), folder);
        TMainForm form;
        QVERIFY(fixture.errors.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(form.LinkCache.indexOf(QStringLiteral("https://other.example/*")) >= 0, WaitMs);
        QVERIFY(form.ADOTable1.LocateLink(QStringLiteral("https://other.example/*")));
        QCOMPARE(form.ADOTable1.fieldAsString(QStringLiteral("MemoData")), QStringLiteral("from there"));
        QVERIFY(!form.SyncStatusBar->isHidden());
        QVERIFY2(form.SyncStatusBar->currentMessage().startsWith(QStringLiteral("Last change from another computer")),
                 qPrintable(form.SyncStatusBar->currentMessage()));
        QVERIFY(form.RxTrayIcon1->toolTip().contains(QStringLiteral("Last change from another computer")));

        // A link added in the link manager goes out.
        form.TableChanges.insertRow([](LinkTable &table) {
            table.setFieldString(QStringLiteral("Link"), QStringLiteral("https://here.example/"));
            table.setFieldString(QStringLiteral("MemoData"), QStringLiteral("from here"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                otherSide.run();
                SqliteStatement find = otherDb.prepare("SELECT MemoData FROM LinkTable WHERE Link = 'https://here.example/'");
                return find.step() && find.columnText(0) == QStringLiteral("from here");
            }(),
            WaitMs);

        // A deletion there removes it from the cache here.
        otherDb.exec("DELETE FROM LinkTable WHERE Link = 'https://other.example/*'");
        otherSide.run();
        QTRY_VERIFY_WITH_TIMEOUT(form.LinkCache.indexOf(QStringLiteral("https://other.example/*")) < 0, WaitMs);
        QVERIFY(form.LinkCache.indexOf(QStringLiteral("https://here.example/")) >= 0);

        // A damaged journal of a third computer is named in the status and stores nothing.
        const QString third = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QFile damaged(QDir(folder).filePath(SyncJournalFormat::journalName(third)));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(SyncJournalFormat::encodeHeader({SyncJournalFormat::Kind::Changes, third, 1}) + "\xff\xfe\n");
        damaged.close();
        QTRY_VERIFY_WITH_TIMEOUT(form.SyncStatusBar->currentMessage().contains(damaged.fileName().section('/', -1)),
                                 WaitMs);
        QVERIFY(form.SyncStatusBar->currentMessage().contains(QStringLiteral("UTF-8")));
        QVERIFY(damaged.remove());

        // The folder gone (an unmounted share): syncing pauses and says so.
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".away")));
        form.TableChanges.insertRow(
            [](LinkTable &table) { table.setFieldString(QStringLiteral("Link"), QStringLiteral("https://later.example/")); });
        QTRY_VERIFY_WITH_TIMEOUT(form.SyncStatusBar->currentMessage().startsWith(QStringLiteral("Sync paused")), WaitMs);
        // Back: the change made meanwhile goes out.
        QVERIFY(QDir().rename(folder + QStringLiteral(".away"), folder));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                otherSide.run();
                SqliteStatement find = otherDb.prepare("SELECT 1 FROM LinkTable WHERE Link = 'https://later.example/'");
                return find.step();
            }(),
            WaitMs);
    }
};

QTEST_MAIN(TestSyncFollow)
#include "tst_syncfollow.moc"
