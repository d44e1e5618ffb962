#include "DesktopSession.h"
#include "storedlinks_helper.h"
#include "bridge/NativeMessageFramer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// `purlnote --add` as the bridge runs it, on a real X server with a window manager: the
// command hands the page to the running copy, or starts one, and the link editor comes up
// there; it is answered with the keyboard and the table is read from outside.
class TestAddCommand : public QObject
{
    Q_OBJECT

private:
    static constexpr int WaitMs = 30000;
    static constexpr char Page[] = "http://example.com/page";
    static constexpr char Title[] = "The page";
    static constexpr char EditorName[] = "^Edit Link$";
    static constexpr char ManagerName[] = "^Input Text$";

    QTemporaryDir m_dir;
    DesktopSession m_desktop{DesktopSession::Panel::None, {"xdotool"}};

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = m_desktop.environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), m_dir.filePath(QStringLiteral("dde")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        return env;
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments,
               const QProcessEnvironment &env) const
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.filePath(QStringLiteral("work")));
        process.start(program, arguments);
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments) const
    {
        start(process, program, arguments, environment());
    }

    // The id of the window named by `pattern` once it is mapped, or empty. Looked for again
    // and again rather than with --sync: a search fails when a window goes while it looks, and
    // the program's windows are made again when they join the stay-on-top band.
    QByteArray waitForWindow(const char *pattern) const
    {
        QByteArray found;
        QTest::qWaitFor([&] { return !(found = shownWindows(pattern)).isEmpty(); }, WaitMs);
        return found.split('\n').constFirst();
    }

    // The ids of the windows named by `pattern` that are mapped now.
    QByteArray shownWindows(const char *pattern) const
    {
        return m_desktop
            .run(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QLatin1String(pattern)})
            .value_or(QByteArray())
            .trimmed();
    }

    bool windowShown(const char *pattern) const { return !shownWindows(pattern).isEmpty(); }

    bool answer(const QByteArray &window, const char *key) const
    {
        return m_desktop
            .run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                             QString::fromLatin1(window), QStringLiteral("key"), QLatin1String(key)})
            .has_value();
    }

    // Each stored row as "link|note|comments", read as another program would.
    QStringList storedRows() const
    {
        const QString old = QDir::currentPath();
        QDir::setCurrent(m_dir.filePath(QStringLiteral("work")));
        const QStringList rows = StoredLinks::rows();
        QDir::setCurrent(old);
        return rows;
    }

    void storeRow(const QString &link, const QString &note) const
    {
        const QString old = QDir::currentPath();
        QDir::setCurrent(m_dir.filePath(QStringLiteral("work")));
        StoredLinks::add(link, note);
        QDir::setCurrent(old);
    }

    bool waitUntilListening(QProcess &program) const
    {
        const QDir runtime(m_dir.filePath(QStringLiteral("runtime")));
        return program.waitForStarted(WaitMs) && QTest::qWaitFor([&] {
                   return !runtime.entryList({QStringLiteral("*.socket")}, QDir::System).isEmpty();
               }, WaitMs);
    }

    // Ends the program however the test ends, so that the next one starts alone.
    struct Running
    {
        QProcess process;
        ~Running() { stop(process); }
    };

    // The copies of the program started with this test's runtime folder, which the bridge
    // started detached: their process ids.
    QList<qint64> detachedCopies() const
    {
        const QString program = QFileInfo(QStringLiteral(PURLNOTE_EXE)).canonicalFilePath();
        const QByteArray runtime = "XDG_RUNTIME_DIR=" + QFile::encodeName(m_dir.filePath(QStringLiteral("runtime")));
        QList<qint64> found;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
                continue;
            QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(runtime))
                found << pid;
        }
        return found;
    }

    void endDetachedCopies() const
    {
        for (const qint64 pid : detachedCopies())
            ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(detachedCopies().isEmpty(), WaitMs);
    }

    static void stop(QProcess &program)
    {
        if (program.state() == QProcess::NotRunning)
            return;
        program.terminate();
        if (!program.waitForFinished(WaitMs)) {
            program.kill();
            program.waitForFinished();
        }
    }

private slots:
    void initTestCase()
    {
        REQUIRE_DESKTOP(m_desktop);
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"runtime", "dde", "config", "work"}) {
            const QString path = m_dir.filePath(QLatin1String(folder));
            QVERIFY(QDir().mkpath(path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    void init()
    {
        // A copy a failed test left behind must not be taken for the next test's.
        QDir runtime(m_dir.filePath(QStringLiteral("runtime")));
        for (const QString &name : runtime.entryList(QDir::Files | QDir::System))
            runtime.remove(name);
        QDir(m_dir.filePath(QStringLiteral("work"))).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("work/Data"))));
        // Nor the folder it was last started from.
        QDir(m_dir.filePath(QStringLiteral("config"))).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("config"))));
        QVERIFY(QFile::setPermissions(m_dir.filePath(QStringLiteral("config")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void intoRunningCopy_data()
    {
        QTest::addColumn<bool>("stored");      // Page is in the table before
        QTest::addColumn<QString>("address");  // given to --add
        QTest::addColumn<QString>("key");      // the answer to the editor
        QTest::addColumn<QStringList>("rows"); // the table afterwards
        QTest::addColumn<bool>("ownDisplay"); // the command runs on the running copy's display

        const QString page = QLatin1String(Page);
        const QString added = QStringLiteral("%1||%2").arg(Page, Title);
        const QString old = QStringLiteral("%1|old note|").arg(Page);
        QTest::newRow("OK stores it") << false << page << "Return" << QStringList{added} << true;
        // The running copy shows the editor: the command needs no display of its own.
        QTest::newRow("from a display that cannot be opened") << false << page << "Return" << QStringList{added} << false;
        QTest::newRow("Cancel stores nothing") << false << page << "Escape" << QStringList{} << true;
        // NEW would refuse the stored address with a message and stay open.
        QTest::newRow("stored address, other case: EDIT on its row") << true << page.toUpper() << "Return"
                                                                      << QStringList{old} << true;
        // Too long for a link: the site link that covers it, which OK passes as it is.
        const QString longPage = page + QLatin1Char('/') + QString(200, QLatin1Char('x'));
        QTest::newRow("over-long address") << false << longPage << "Return"
                                           << QStringList{longPage.left(149) + QStringLiteral("*||") + Title} << true;
        // Passed on as typed: a leading U+FEFF is a character of the address, even alone.
        const QString mark(QChar(0xFEFF));
        QTest::newRow("leading U+FEFF") << false << mark + page << "Return"
                                        << QStringList{mark + page + QStringLiteral("||") + Title} << true;
        QTest::newRow("U+FEFF alone") << false << mark << "Return" << QStringList{mark + QStringLiteral("||") + Title} << true;
    }

    void intoRunningCopy()
    {
        QFETCH(bool, stored);
        QFETCH(QString, address);
        QFETCH(QString, key);
        QFETCH(QStringList, rows);
        QFETCH(bool, ownDisplay);

        if (stored)
            storeRow(QLatin1String(Page), QStringLiteral("old note"));
        Running copy;
        QProcess &running = copy.process;
        start(running, QStringLiteral(PURLNOTE_EXE), {});
        QVERIFY(waitUntilListening(running));

        QProcess add;
        add.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment addEnvironment = environment();
        if (!ownDisplay)
            addEnvironment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":65000"));
        start(add, QStringLiteral(PURLNOTE_EXE),
              {QStringLiteral("--add"), address, QStringLiteral("--title"), QLatin1String(Title)}, addEnvironment);
        QVERIFY(add.waitForFinished(WaitMs));
        QCOMPARE(add.exitStatus(), QProcess::NormalExit);
        QCOMPARE(add.exitCode(), 0);

        const QByteArray editor = waitForWindow(EditorName);
        QVERIFY2(!editor.isEmpty(), "no link editor came up");
        QVERIFY(windowShown(ManagerName));
        QVERIFY(answer(editor, qPrintable(key)));
        // The manager was opened for the request: it goes with the editor.
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(EditorName) && !windowShown(ManagerName), WaitMs);
        QCOMPARE(storedRows(), rows);
        QCOMPARE(running.state(), QProcess::Running);
        stop(running);
        QCOMPARE(running.exitCode(), 0);
    }

    // A page sent while the first copy's start-up error box holds it, before its main window
    // exists, was answered: it must still come, here as the word that it cannot be stored.
    void requestDuringStartUpErrorBox()
    {
        {
            QFile foreign(m_dir.filePath(QStringLiteral("work/Data/LinkData.mdb")));
            QVERIFY(foreign.open(QIODevice::WriteOnly));
            foreign.write(QByteArray(8192, 'x'));
        }
        Running copy;
        QProcess &running = copy.process;
        start(running, QStringLiteral(PURLNOTE_EXE), {});
        QVERIFY(waitUntilListening(running));
        // The error box bears the program's title alone.
        const char *box = "^purlnote$";
        const QByteArray startUpBox = waitForWindow(box);
        QVERIFY(!startUpBox.isEmpty());

        QProcess add;
        start(add, QStringLiteral(PURLNOTE_EXE), {QStringLiteral("--add"), QLatin1String(Page)});
        QVERIFY(add.waitForFinished(WaitMs));
        QCOMPARE(add.exitCode(), 0);
        QVERIFY(answer(startUpBox, "Return"));
        QByteArray next;
        QTRY_VERIFY_WITH_TIMEOUT(!(next = shownWindows(box)).isEmpty() && next != startUpBox, WaitMs);
        QVERIFY(!windowShown(EditorName));
        QVERIFY(answer(next, "Return"));
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(box), WaitMs);
        stop(running);
    }

    // The browser's button with no copy running: the bridge starts the program beside it in
    // that program's folder, and the copy opens the table of the folder the user last started
    // the program from, not one of its own.
    void bridgeStartOpensTheUsersTable()
    {
        {
            Running own;
            start(own.process, QStringLiteral(PURLNOTE_EXE), {});
            QVERIFY(waitUntilListening(own.process));
        }
        QProcess bridge;
        bridge.setProcessEnvironment(environment());
        bridge.setWorkingDirectory(m_dir.path());
        bridge.start(QStringLiteral(PURLNOTE_BRIDGE_EXE),
                     {QStringLiteral("chrome-extension://kegedbckgaddbnhbecffdnangnlndfjb/")});
        QVERIFY(bridge.waitForStarted(WaitMs));
        const auto cleanUp = qScopeGuard([&] {
            endDetachedCopies();
            bridge.kill();
            bridge.waitForFinished();
        });
        const QJsonObject add{{"command", "add"}, {"url", QLatin1String(Page)}, {"title", QLatin1String(Title)}};
        bridge.write(NativeMessageFramer::encode(QJsonDocument(add).toJson(QJsonDocument::Compact)));

        const QByteArray editor = waitForWindow(EditorName);
        QVERIFY2(!editor.isEmpty(), "no link editor came up");
        QVERIFY(answer(editor, "Return"));
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(EditorName), WaitMs);
        QCOMPARE(storedRows(), QStringList{QStringLiteral("%1||%2").arg(Page, Title)});
    }

    // The folder the user last started the program from is gone: a copy started for a page
    // says so and ends, rather than make a new table where it was started.
    void requestStartWithTheUsersFolderGone()
    {
        const QString moved = m_dir.filePath(QStringLiteral("work/moved"));
        QVERIFY(QDir().mkpath(moved));
        {
            Running own;
            own.process.setProcessEnvironment(environment());
            own.process.setWorkingDirectory(moved);
            own.process.start(QStringLiteral(PURLNOTE_EXE), QStringList());
            QVERIFY(waitUntilListening(own.process));
        }
        QVERIFY(QDir(moved).removeRecursively());

        Running copy;
        QProcess &program = copy.process;
        start(program, QStringLiteral(PURLNOTE_EXE), {QStringLiteral("--add"), QLatin1String(Page)});
        const QByteArray box = waitForWindow("^purlnote$");
        QVERIFY2(!box.isEmpty(), "no error box came up");
        QVERIFY(answer(box, "Return"));
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(program.readAllStandardError().contains(QFile::encodeName(moved)));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("work/Data/LinkData.mdb"))));
    }

    // No copy runs: this one starts as usual and then takes the page itself.
    void intoNoRunningCopy()
    {
        Running copy;
        QProcess &program = copy.process;
        start(program, QStringLiteral(PURLNOTE_EXE), {QStringLiteral("--add"), QLatin1String(Page)});
        QVERIFY(program.waitForStarted(WaitMs));
        const QByteArray editor = waitForWindow(EditorName);
        QVERIFY2(!editor.isEmpty(), "no link editor came up");
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY(answer(editor, "Return"));
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(EditorName), WaitMs);
        QCOMPARE(storedRows(), QStringList{QStringLiteral("%1||").arg(Page)});
        // It goes on running as the one copy.
        QCOMPARE(program.state(), QProcess::Running);
        stop(program);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAddCommand)
#include "tst_addcommand.moc"
