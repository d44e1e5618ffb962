#include "app/StoreDialogs.h"
#include "settings/RunLayout.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestStoreDialogs : public QObject
{
    Q_OBJECT

private slots:
    void opensWhereTheUsersFilesAre_data();
    void opensWhereTheUsersFilesAre();
};

void TestStoreDialogs::opensWhereTheUsersFilesAre_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("backup");
    QTest::newRow("export, installed: home") << true << false;
    QTest::newRow("backup, installed: home") << true << true;
    QTest::newRow("export, portable: started folder") << false << false;
    QTest::newRow("backup, portable: started folder") << false << true;
}

// An installed run works in its private data folder; its dialogs must not offer that folder
// to save in (a backup there is refused, and an export there is hidden from the user).
void TestStoreDialogs::opensWhereTheUsersFilesAre()
{
    QFETCH(bool, installed);
    QFETCH(bool, backup);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString oldCurrent = QDir::currentPath();

    RunLayout::Facts facts;
    facts.programPath = QStringLiteral("/usr/bin/purlnote");
    facts.programDirWritable = !installed;
    facts.inInstalledTree = installed;
    facts.home = home.path();
    const RunLayout layout = RunLayout::decide(facts);
    QCOMPARE(layout.kind() == RunLayout::Kind::Installed, installed);

    // The program stands in the folder it works in: the data folder when installed.
    const QString working = installed ? layout.workingDirectory() : home.filePath(QStringLiteral("started-here"));
    QVERIFY(QDir().mkpath(working));
    QVERIFY(QDir::setCurrent(working));

    QString shown;
    bool asked = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            asked = true;
            shown = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    const QString answer = backup ? StoreDialogs::askBackupFolder(nullptr, layout) : StoreDialogs::askExportFile(nullptr, layout);

    QDir::setCurrent(oldCurrent);
    qputenv("HOME", oldHome);
    QVERIFY(asked);
    QVERIFY(answer.isEmpty());
    QCOMPARE(QFileInfo(shown).canonicalFilePath(),
             QFileInfo(installed ? home.path() : working).canonicalFilePath());
}

QTEST_MAIN(TestStoreDialogs)
#include "tst_storedialogs.moc"
