/*
 * Checks how the settings file and working folder of a run are chosen from facts about the program
 * file and the user's folders, and what entering that choice does to the disk and the process. The
 * choice is tested over a table of invented paths that need not exist, while the tests of
 * factsFor() and enter() work in temporary folders. The current folder belongs to the whole
 * process, so tests that expect enter() to change it note the old one and put it back. The last
 * test also writes a login entry, for which it points XDG_CONFIG_HOME into its own folder.
 */
#include "platform/AppError.h"
#include "settings/AutoRun.h"
#include "settings/RunLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

// Lets a Kind travel through QVariant, which the "kind" column and its QFETCH need.
Q_DECLARE_METATYPE(RunLayout::Kind)

class TestRunLayout : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots as tests; a slot ending in _data only fills the table for the
    // slot named before that suffix, which then runs once for each row.
    void decide_data();
    void decide();
    void factsOfTheBuildTree();
    void enterMakesPrivateFoldersAndWorksThere();
    void enterNamesTheFolderItCannotMake_data();
    void enterNamesTheFolderItCannotMake();
    void portableEnterChangesNothing();
    void portableRequestStartFollowsTheUser();
};

void TestRunLayout::decide_data()
{
    // The first five columns are the facts given to the decision, the last three the layout
    // expected from them.
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("installedTree");
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("dataHome");
    QTest::addColumn<RunLayout::Kind>("kind");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("workDir");

    using K = RunLayout::Kind;
    QTest::newRow("build folder") << "/src/build/purlnote" << true << false << "" << "" << K::Portable
                                  << "/src/build/purlnote.ini" << "";
    // Only the last suffix of the program's name gives way to .ini, so Note.Tool.bin becomes
    // Note.Tool.ini. The XDG folders are set here to show that a portable copy takes no notice of
    // them.
    QTest::newRow("portable keeps the name rule") << "/opt/p/Note.Tool.bin" << true << false << "/x" << "/y"
                                                  << K::Portable << "/opt/p/Note.Tool.ini" << "";
    QTest::newRow("system folder") << "/usr/bin/purlnote" << false << true << "" << "" << K::Installed
                                   << "/home/u/.config/purlnote/purlnote.ini" << "/home/u/.local/share/purlnote";
    // A program folder that cannot be written is enough for Installed, even without an installed
    // tree around it.
    QTest::newRow("read-only folder, no share") << "/ro/purlnote" << false << false << "" << "" << K::Installed
                                                << "/home/u/.config/purlnote/purlnote.ini"
                                                << "/home/u/.local/share/purlnote";
    // Root may write to /usr/bin; a prefix of the user's own is writable too.
    QTest::newRow("writable installed tree") << "/home/u/.local/bin/purlnote" << true << true << "" << ""
                                             << K::Installed << "/home/u/.config/purlnote/purlnote.ini"
                                             << "/home/u/.local/share/purlnote";
    // The paths are cleaned when joined: "/cfg/" must not leave a double slash, and "/data//d"
    // becomes /data/d.
    QTest::newRow("XDG folders") << "/usr/bin/purlnote" << false << true << "/cfg/" << "/data//d" << K::Installed
                                 << "/cfg/purlnote/purlnote.ini" << "/data/d/purlnote";
    // The XDG base directory specification has relative values ignored, so these fall back to the
    // folders under home.
    QTest::newRow("relative XDG folders ignored") << "/usr/bin/purlnote" << false << true << "cfg" << "data"
                                                  << K::Installed << "/home/u/.config/purlnote/purlnote.ini"
                                                  << "/home/u/.local/share/purlnote";
    // The settings file follows the program's name, capital included, but the folders are called
    // purlnote whatever the program file is called.
    QTest::newRow("installed keeps the name rule") << "/usr/bin/Purlnote.exe" << false << true << "" << ""
                                                   << K::Installed << "/home/u/.config/purlnote/Purlnote.ini"
                                                   << "/home/u/.local/share/purlnote";
}

void TestRunLayout::decide()
{
    QFETCH(QString, program);
    QFETCH(bool, writable);
    QFETCH(bool, installedTree);
    QFETCH(QString, configHome);
    QFETCH(QString, dataHome);
    QFETCH(RunLayout::Kind, kind);
    QFETCH(QString, settings);
    QFETCH(QString, workDir);

    RunLayout::Facts facts;
    facts.programPath = program;
    facts.programDirWritable = writable;
    facts.inInstalledTree = installedTree;
    // The expected paths of the table are written for this home.
    facts.home = QStringLiteral("/home/u");
    facts.configHome = configHome;
    facts.dataHome = dataHome;
    const RunLayout layout = RunLayout::decide(facts);
    QCOMPARE(layout.kind(), kind);
    QCOMPARE(layout.settingsFileName(), settings);
    QCOMPARE(layout.workingDirectory(), workDir);
}

void TestRunLayout::factsOfTheBuildTree()
{
    // The program file itself is never created: the facts must come from its path and the folders
    // around it.
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir().mkpath(prefix.filePath("bin")));
    const QString program = prefix.filePath("bin/purlnote");
    QVERIFY(!RunLayout::factsFor(program).inInstalledTree);
    QVERIFY(RunLayout::factsFor(program).programDirWritable);
    // A share/purlnote folder beside bin is what marks the tree as installed. The same path gives
    // the other answer as soon as it exists, so factsFor() must look at the disk on each call.
    QVERIFY(QDir().mkpath(prefix.filePath("share/purlnote")));
    QVERIFY(RunLayout::factsFor(program).inInstalledTree);
    QCOMPARE(RunLayout::factsFor(program).programPath, program);
}

void TestRunLayout::enterMakesPrivateFoldersAndWorksThere()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    RunLayout::Facts facts;
    facts.programPath = QStringLiteral("/usr/bin/purlnote");
    facts.home = home.path();
    // Neither "new" nor "config" exists yet, so enter() has to make a chain of folders. dataHome
    // is not set, which sends the data folder to .local/share under home.
    facts.configHome = home.filePath("new/config");
    const RunLayout layout = RunLayout::decide(facts);
    const QString before = QDir::currentPath();
    layout.enter();
    const QString entered = QDir::currentPath();
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // process in a folder about to be removed.
    QDir::setCurrent(before);

    QCOMPARE(entered, home.filePath(".local/share/purlnote"));
    const QFileDevice::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString &dir : {entered, home.filePath("new/config/purlnote")}) {
        QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
        // Qt reports the rights of the current user in the User flags besides those of the owner.
        // With these masked off, exactly the owner's three must remain, so a single group or other
        // right fails the test.
        QCOMPARE(QFileInfo(dir).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), owner);
    }
    // An existing folder is used as it is.
    layout.enter();
    QCOMPARE(QDir::currentPath(), entered);
    QDir::setCurrent(before);
}

void TestRunLayout::enterNamesTheFolderItCannotMake_data()
{
    QTest::addColumn<QString>("blocker");   // a file put where a folder belongs
    QTest::addColumn<QString>("named");

    QTest::newRow("data folder") << ".local/share/purlnote" << ".local/share/purlnote";
    // The file stands one level higher, at .local, so the error must name .local/share, the first
    // folder that cannot be made below it.
    QTest::newRow("data parent") << ".local" << ".local/share";
    QTest::newRow("settings folder") << ".config/purlnote" << ".config/purlnote";
}

void TestRunLayout::enterNamesTheFolderItCannotMake()
{
    QFETCH(QString, blocker);
    QFETCH(QString, named);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Makes only the folders above the blocker, so that the file can take the place of the folder
    // itself. For ".local" that is the temporary home, which exists already.
    QVERIFY(QDir().mkpath(QFileInfo(home.filePath(blocker)).path()));
    QFile file(home.filePath(blocker));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    RunLayout::Facts facts;
    facts.programPath = QStringLiteral("/usr/bin/purlnote");
    facts.home = home.path();
    const QString before = QDir::currentPath();
    try {
        RunLayout::decide(facts).enter();
        QFAIL("no error");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(home.filePath(named)), qPrintable(error.message()));
    }
    // A failed enter() must not leave the process in another folder.
    QCOMPARE(QDir::currentPath(), before);
}

void TestRunLayout::portableEnterChangesNothing()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    RunLayout::Facts facts;
    // The build folder is never made: decide() goes by the facts it is given, and enter() has no
    // need of the folder.
    facts.programPath = home.filePath("build/purlnote");
    facts.programDirWritable = true;
    facts.home = home.path();
    const QString before = QDir::currentPath();
    RunLayout::decide(facts).enter();
    QCOMPARE(QDir::currentPath(), before);
}

// A portable copy started for a request works where the user last started that program file
// from, and the login start follows; a folder gone is named, not replaced.
void TestRunLayout::portableRequestStartFollowsTheUser()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // The login entry functions called below are given no folder, so they are led to the temporary
    // one through the environment. layoutOf() names the same folder as configHome, so both sides
    // meet there.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    const QString before = QDir::currentPath();
    // Runs on early returns from failed checks too, and before the temporary folder is removed,
    // since it is declared after it.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(before);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    for (const char *dir : {"first", "second", "browser"})
        QVERIFY(QDir().mkpath(home.filePath(dir)));
    const auto layoutOf = [&](const QString &program) {
        RunLayout::Facts facts;
        facts.programPath = home.filePath(program);
        facts.programDirWritable = true;
        facts.home = home.path();
        facts.configHome = home.filePath("config");
        return RunLayout::decide(facts);
    };
    const RunLayout layout = layoutOf("build/purlnote");
    // Plays a start from `dir` and gives the folder the process ends up in. An exception from
    // enter() passes through with `dir` still current, unless enter() itself moved.
    const auto enterFrom = [&](const char *dir, RunLayout::Start start) {
        QDir::setCurrent(home.filePath(dir));
        layout.enter(start);
        return QDir::currentPath();
    };

    // Never started by the user: it stays where it was started.
    QCOMPARE(enterFrom("browser", RunLayout::Start::ForRequest), home.filePath("browser"));
    QDir::setCurrent(home.filePath("first"));
    // The entry is made while "first" is current. Its Path must read "second" further down, so the
    // later starts have to update an entry that already exists.
    SetAutoRun(QLatin1String(AutoRun::EntryName), home.filePath("build/purlnote"), false);
    QCOMPARE(enterFrom("first", RunLayout::Start::ByUser), home.filePath("first"));
    QCOMPARE(enterFrom("second", RunLayout::Start::ByUser), home.filePath("second"));
    // The latest start by the user counts: after "first" and then "second", a request that arrives
    // in "browser" works in "second".
    QCOMPARE(enterFrom("browser", RunLayout::Start::ForRequest), home.filePath("second"));
    QFile entry(AutoRun::entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match the whole line, not just the beginning of a
    // longer path.
    QVERIFY(entry.readAll().contains("\nPath=" + QFile::encodeName(home.filePath("second")) + '\n'));
    // Another program file has a folder of its own.
    QDir::setCurrent(home.filePath("browser"));
    layoutOf("other/purlnote").enter(RunLayout::Start::ForRequest);
    QCOMPARE(QDir::currentPath(), home.filePath("browser"));

    QVERIFY(QDir(home.filePath("second")).removeRecursively());
    try {
        enterFrom("browser", RunLayout::Start::ForRequest);
        QFAIL("no error");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(home.filePath("second")), qPrintable(error.message()));
    }
    // The start failed, so the process stays where enterFrom() had put it.
    QCOMPARE(QDir::currentPath(), home.filePath("browser"));
}

QTEST_GUILESS_MAIN(TestRunLayout)
#include "tst_runlayout.moc"
