/*
 * Runs the autostart functions against real files: they write, read and remove a desktop entry in
 * the folder that XDG_CONFIG_HOME leads to. init() runs before each test function and data row and
 * points that variable into a new temporary folder, so a test starts without an entry and leaves
 * the user's own settings alone. SetAutoRun() takes the program's later working folder from the
 * current folder, so tests that check it change the current folder around the call and put it
 * back.
 */
#include "platform/AppError.h"
#include "settings/AutoRun.h"

#include "readonlyfolder_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
constexpr int LaunchTimeoutMs = 30000;
}

// The autostart entry against a temporary XDG_CONFIG_HOME, checked by the desktop's own tools:
// desktop-file-validate for the format, and gio launching it as a session would at login.
class TestAutoRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void folderFollowsXdgConfigHome_data();
    void folderFollowsXdgConfigHome();
    void entryStartsProgramInItsWorkingFolder_data();
    void entryStartsProgramInItsWorkingFolder();
    void rewriteKeepsOneCurrentEntry();
    void switchedOffEntryIsNotSet_data();
    void switchedOffEntryIsNotSet();
    void removeReportsOutcome();
    void entryOfTheOldNameIsReadReplacedAndRemoved();
    void entryInReadOnlyFolderIsKeptWithError();
    void failedWriteThrows();

private:
    static QByteArray readAll(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    // Only named by init(), not created, so SetAutoRun() has to make the folders it needs.
    QString m_config;
};

void TestAutoRun::init()
{
    // Replacing the pointer deletes the previous test's folder with all it holds.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_config = m_dir->filePath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", m_config.toLocal8Bit());
}

QByteArray TestAutoRun::readAll(const QString &path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one, and lets a test poll for a file that is
    // not there yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestAutoRun::folderFollowsXdgConfigHome_data()
{
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<bool>("usesIt");
    QTest::newRow("absolute") << QByteArray("/tmp/cfg") << true;
    QTest::newRow("relative") << QByteArray("cfg") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestAutoRun::folderFollowsXdgConfigHome()
{
    QFETCH(QByteArray, configHome);
    QFETCH(bool, usesIt);
    const QByteArray home = qgetenv("HOME");
    // The fallback folder is built from HOME, so HOME is moved into the temporary folder too.
    qputenv("HOME", m_dir->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome);
    const QString expected = usesIt ? QStringLiteral("/tmp/cfg/autostart") : m_dir->filePath(QStringLiteral(".config/autostart"));
    QCOMPARE(AutoRun::autostartFolder(), expected);
    QCOMPARE(AutoRun::entryPath(), expected + QStringLiteral("/org.purlnote.Purlnote.desktop"));
    qputenv("HOME", home);
}

void TestAutoRun::entryStartsProgramInItsWorkingFolder_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("plain") << QStringLiteral("bin");
    QTest::newRow("blanks") << QStringLiteral("My Programs");
    // Characters special to a shell or inside a quoted Exec value. Written wrongly, they could
    // split the path, expand $HOME or end the quotes.
    QTest::newRow("reserved characters") << QStringLiteral("a \"q\" $HOME `x` \\ & ; ' #");
}

void TestAutoRun::entryStartsProgramInItsWorkingFolder()
{
    QFETCH(QString, folderName);
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!gio.isEmpty() && !validate.isEmpty(), "gio and desktop-file-validate are needed");

    // A stand-in program that records where it was started; program and working folder both
    // carry the awkward name.
    const QString folder = m_dir->filePath(folderName);
    QVERIFY(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/purl note");
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // $0 is the path the script was started by, so the folder it ran in is recorded beside it, in
    // a file ending in .cwd.
    script.write("#!/bin/sh\npwd > \"$0.cwd\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder));
    SetAutoRun(QStringLiteral("Purlnote"), program, false);
    // Put back before the launch: the program can then end up in the folder only because the entry
    // says so, not by inheriting it.
    QDir::setCurrent(before);
    QVERIFY(IsAutoRunSet(QStringLiteral("Purlnote")));

    const QString entry = AutoRun::entryPath();
    QProcess check;
    check.start(validate, {entry});
    QVERIFY(check.waitForFinished());
    // The validator must end with 0 and print nothing, so warnings it prints count too. On failure
    // the entry's text is shown.
    QVERIFY2(check.exitCode() == 0 && check.readAll().isEmpty(), readAll(entry).constData());

    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), entry});
    QVERIFY(launch.waitForFinished());
    QCOMPARE(launch.exitCode(), 0);
    // gio leaves the program running on its own: it may start late on a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(program + QStringLiteral(".cwd")).trimmed(),
                              QFileInfo(folder).canonicalFilePath().toLocal8Bit(), LaunchTimeoutMs);
}

void TestAutoRun::rewriteKeepsOneCurrentEntry()
{
    const QString before = QDir::currentPath();
    // The two writes differ in both program and current folder, so a line left over from the first
    // would be seen.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/old/purlnote"), false);
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/new/purlnote"), false);
    QDir::setCurrent(before);

    const QByteArray text = readAll(AutoRun::entryPath());
    QVERIFY2(text.contains("Exec=\"/new/purlnote\"\n"), text.constData());
    QVERIFY2(text.contains("\nPath=" + QDir::tempPath().toUtf8() + "\n"), text.constData());
    QVERIFY(!text.contains("/old/"));
    // Hidden files are listed too, so a temporary file left by the writing would show.
    QCOMPARE(QDir(AutoRun::autostartFolder()).entryList(QDir::Files | QDir::Hidden), {QStringLiteral("org.purlnote.Purlnote.desktop")});
}

void TestAutoRun::switchedOffEntryIsNotSet_data()
{
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<bool>("set");
    QTest::newRow("Hidden") << QByteArray("Hidden=true\n") << false;
    QTest::newRow("GNOME switch off") << QByteArray("X-GNOME-Autostart-enabled=false\n") << false;
    QTest::newRow("blanks around the equals sign") << QByteArray("X-GNOME-Autostart-enabled = false\n") << false;
    QTest::newRow("GNOME switch on") << QByteArray("X-GNOME-Autostart-enabled=true\n") << true;
    QTest::newRow("not hidden") << QByteArray("Hidden=false\n") << true;
    // The added header starts a new group, and keys there say nothing about the entry itself.
    QTest::newRow("other group") << QByteArray("[Desktop Action Quit]\nHidden=true\nX-GNOME-Autostart-enabled=false\n") << true;
}

void TestAutoRun::switchedOffEntryIsNotSet()
{
    QFETCH(QByteArray, added);
    QFETCH(bool, set);
    SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/usr/bin/purlnote"), false);
    QFile entry(AutoRun::entryPath());
    // Appending leaves what SetAutoRun() wrote in place and puts the keys behind it, in the group
    // it ends with.
    QVERIFY(entry.open(QIODevice::Append));
    entry.write(added);
    entry.close();
    QCOMPARE(IsAutoRunSet(QStringLiteral("Purlnote")), set);
}

void TestAutoRun::removeReportsOutcome()
{
    const QString name = QStringLiteral("Purlnote");
    // Nothing has been written since init(), so even the autostart folder is missing. The last
    // call below, after an entry has come and gone, gets a different text.
    QCOMPARE(RemoveAutoRun(name), QStringLiteral("Key not found"));
    SetAutoRun(name, QStringLiteral("/usr/bin/purlnote"), false);
    QCOMPARE(RemoveAutoRun(name), QStringLiteral("Removed: Purlnote"));
    QVERIFY(!IsAutoRunSet(name));
    QCOMPARE(RemoveAutoRun(name), QStringLiteral("Not found: Purlnote"));
}

// Entries written as "Purlnote.desktop" by earlier versions stay the user's start at login
// until the new one takes their place; none is left behind to start a second copy.
void TestAutoRun::entryOfTheOldNameIsReadReplacedAndRemoved()
{
    const QString name = QStringLiteral("Purlnote");
    const QString old = AutoRun::legacyEntryPath(name);
    QCOMPARE(QFileInfo(old).fileName(), QStringLiteral("Purlnote.desktop"));
    // Uses the current entryText(), so apart from the added lines only the file name makes the
    // entry an old one. The file is closed when the lambda returns, before anything reads it.
    const auto writeOld = [&](const QByteArray &added) {
        QVERIFY(QDir().mkpath(AutoRun::autostartFolder()));
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(AutoRun::entryText(name, QStringLiteral("/usr/bin/purlnote"), QDir::homePath()) + added);
    };
    writeOld({});
    QVERIFY(IsAutoRunSet(name));
    QCOMPARE(RemoveAutoRun(name), QStringLiteral("Removed: Purlnote"));
    QVERIFY(!QFileInfo::exists(old));

    writeOld("Hidden=true\n");
    QVERIFY(!IsAutoRunSet(name));
    // Writing the new entry must also delete the old one, which the folder listing below shows.
    SetAutoRun(name, QStringLiteral("/usr/bin/purlnote"), false);
    QVERIFY(IsAutoRunSet(name));
    QCOMPARE(QDir(AutoRun::autostartFolder()).entryList(QDir::Files | QDir::Hidden),
             {QStringLiteral("org.purlnote.Purlnote.desktop")});
}

void TestAutoRun::entryInReadOnlyFolderIsKeptWithError()
{
    const QString name = QStringLiteral("Purlnote");
    SetAutoRun(name, QStringLiteral("/usr/bin/purlnote"), false);
    const QString entry = AutoRun::entryPath();
    // Stays empty if nothing is thrown, and then the comparison below fails.
    QString message;
    {
        // Deleting a file needs write access to its folder, not to the file. The inner scope gives
        // that access back before the checks, so the last removal can succeed.
        ReadOnlyFolder folder(AutoRun::autostartFolder());
        QVERIFY(folder.isReadOnly());
        try {
            RemoveAutoRun(name);
        } catch (const AppError &error) {
            message = error.message();
        }
    }
    QCOMPARE(message, QStringLiteral("Failed to remove 'Purlnote': %1: Permission denied\nPurlnote still starts at login.")
                          .arg(entry));
    QVERIFY(IsAutoRunSet(name));
    QCOMPARE(RemoveAutoRun(name), QStringLiteral("Removed: Purlnote"));
}

void TestAutoRun::failedWriteThrows()
{
    // The autostart folder's place is taken by a file.
    QVERIFY(QDir().mkpath(m_config));
    // A file in the folder's place stops even root, whom permission bits would not.
    QFile blocker(m_config + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/usr/bin/purlnote"), false);
        // Reached only when SetAutoRun() returns normally; without it a write that failed silently
        // would pass.
        QFAIL("no error raised");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Failed to set data for 'Purlnote'"));
    }
    // Reading through the blocked path gives false, not an error.
    QVERIFY(!IsAutoRunSet(QStringLiteral("Purlnote")));
}

QTEST_GUILESS_MAIN(TestAutoRun)
#include "tst_autorun.moc"
