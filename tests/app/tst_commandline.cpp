/*
 * Runs the built purlnote and purlnote-bridge as child processes and judges them by exit code,
 * output and the files they leave. Each test row gets its own Sandbox, whose folders and
 * environment take the place of the user's. The rows cover version and help answers, a runtime
 * folder that cannot be used, refused --add requests and a start without a display. Exit codes
 * tell the outcomes apart: 0 for an answer, 2 for a refused command line, 1 for a failed start.
 */
#include "bridge/BridgeIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

// Both programs as the user starts them from a terminal: answers without a display and
// without making anything, and a start-up that cannot have its runtime folder says so.
class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    // An upper limit, not a delay: the waits return as soon as their condition holds, so only a
    // hanging program costs the full time.
    static constexpr int TimeoutMs = 30000;

    // Home, work, runtime and temporary folders for one test row, removed with the object. The
    // tests declare it before their QProcess, so the process object is destroyed first and the
    // folders outlast it.
    struct Sandbox
    {
        QTemporaryDir root;
        QString path(const char *name) const { return root.filePath(QLatin1String(name)); }

        Sandbox()
        {
            for (const char *folder : {"home", "work", "runtime", "tmp"}) {
                QDir().mkpath(path(folder));
                // Sets the rights outright rather than leaving them to the umask, since a runtime
                // folder open to other users is itself one of the problems tested below.
                QFile::setPermissions(path(folder), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }

        QProcessEnvironment environment() const
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), path("home"));
            env.insert(QStringLiteral("TMPDIR"), path("tmp"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
            // Clears what the developer's session would pass on, so a row has no display unless
            // its test puts one back: noDisplaySaysSo sets DISPLAY and runtimeFolderOfAnotherUser
            // sets QT_QPA_PLATFORM.
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                     "PURLNOTE_DDE_DIR", "PURLNOTE_CONVERSATION_DIR"})
                env.remove(QLatin1String(name));
            return env;
        }

        // Every file and folder below the sandbox but the folders made above.
        QStringList made() const
        {
            // One level is enough to notice nested files because the four folders start empty: a
            // file work/Data/x would show up as "work/Data".
            QStringList entries;
            for (const char *folder : {"home", "work", "runtime", "tmp"}) {
                for (const QString &entry :
                     QDir(path(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    entries << QLatin1String(folder) + QLatin1Char('/') + entry;
            }
            return entries;
        }
    };

    static QString programFor(const QString &name)
    {
        // Any name but "purlnote" selects the bridge, so a misspelt name in a row would run the
        // bridge rather than fail here.
        return name == QLatin1String("purlnote") ? QStringLiteral(PURLNOTE_EXE) : QStringLiteral(PURLNOTE_BRIDGE_EXE);
    }

private slots:
    void answersWithoutMakingAnything_data();
    void answersWithoutMakingAnything();
    void runtimeFolderOfAnotherUser_data();
    void runtimeFolderOfAnotherUser();
    void refusedAddRequests_data();
    void refusedAddRequests();
    void noDisplaySaysSo_data();
    void noDisplaySaysSo();
};

void TestCommandLine::answersWithoutMakingAnything_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");  // a pattern the whole output must match

    const QString version = QStringLiteral("%1 \\d+\\.\\d+\\.\\d+\\.\\d+\\n");
    QTest::newRow("purlnote --version") << "purlnote" << QStringList{"--version"} << version.arg("purlnote");
    // -v is found in any position, and the unknown words around it neither stop the answer nor
    // cause an error.
    QTest::newRow("purlnote -v, other arguments") << "purlnote" << QStringList{"--bogus", "-v", "x"}
                                                  << version.arg("purlnote");
    // Qt's one-dash options hold the letters h and v; they are not -h or -v.
    QTest::newRow("purlnote Qt options") << "purlnote" << QStringList{"-platformtheme", "gtk3", "-reverse", "-v"}
                                         << version.arg("purlnote");
    QTest::newRow("purlnote --help") << "purlnote" << QStringList{"--help"}
                                     << "Usage: \\S*purlnote \\[options\\]\\n(.|\\n)*--version(.|\\n)*";
    QTest::newRow("purlnote -h") << "purlnote" << QStringList{"-h"} << "Usage: (.|\\n)*--help(.|\\n)*";
    // Help wins although a complete --add request stands before it. The (.|\n)* parts are needed
    // because a dot alone does not match a line feed.
    QTest::newRow("purlnote --help names --add") << "purlnote" << QStringList{"--add", "http://a.example/", "--help"}
                                                 << "(.|\\n)*--add <url>(.|\\n)*--title <text>(.|\\n)*";
    QTest::newRow("bridge --version") << "purlnote-bridge" << QStringList{"--version"}
                                      << version.arg("purlnote-bridge");
    QTest::newRow("bridge --help") << "purlnote-bridge" << QStringList{"--help"}
                                   << "Usage: purlnote-bridge --install(.|\\n)*--version(.|\\n)*";
    // The same short options as purlnote's.
    QTest::newRow("bridge -v") << "purlnote-bridge" << QStringList{"-v"} << version.arg("purlnote-bridge");
    QTest::newRow("bridge -h") << "purlnote-bridge" << QStringList{"-h"}
                               << "Usage: (.|\\n)*-h, --help(.|\\n)*-v, --version(.|\\n)*";
}

void TestCommandLine::answersWithoutMakingAnything()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    Sandbox sandbox;
    QProcess process;
    process.setProcessEnvironment(sandbox.environment());
    process.setWorkingDirectory(sandbox.path("work"));
    process.start(programFor(program), arguments);
    QVERIFY(process.waitForFinished(TimeoutMs));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    // The anchored pattern has to cover the whole output, so an extra line before or after the
    // version fails the row.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(out).hasMatch(), qPrintable(out));
    QVERIFY2(err.isEmpty(), qPrintable(err));
    // No Data folder, no settings, no lock or socket.
    QCOMPARE(sandbox.made(), QStringList{});
}

void TestCommandLine::runtimeFolderOfAnotherUser_data()
{
    // otherOwner chooses how the folder is spoiled: given to another user, or kept but opened to
    // everybody. The problem text must appear in the errors of both programs.
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<QString>("problem");

    QTest::newRow("owned by another user") << true << "belongs to another user";
    QTest::newRow("open to other users") << false << "is open to other users";
}

void TestCommandLine::runtimeFolderOfAnotherUser()
{
    QFETCH(bool, otherOwner);
    QFETCH(QString, problem);

    // Only the first row needs root. The row with the widened rights runs for any user.
    if (otherOwner && ::geteuid() != 0)
        QSKIP("giving a folder to another user needs root");
    Sandbox sandbox;
    // No private XDG_RUNTIME_DIR: the fallback below TMPDIR, which someone took first.
    const QString taken = sandbox.path("tmp") + QStringLiteral("/purlnote-%1").arg(::geteuid());
    // The folder must exist before purlnote starts, so that the program finds it taken instead of
    // making it itself.
    QVERIFY(QDir().mkdir(taken));
    if (otherOwner) {
        // This branch is reached only as root, whose id is 0, so this id is sure to be a different
        // owner.
        constexpr uid_t Nobody = 65534;
        QCOMPARE(::chown(QFile::encodeName(taken).constData(), Nobody, Nobody), 0);
    } else {
        QVERIFY(QFile::setPermissions(taken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                 | QFile::WriteOther | QFile::ExeOther));
    }
    QProcessEnvironment env = sandbox.environment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Lets the error box open without a display. Otherwise the missing display would end the
    // program and hide the problem under test.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess purlnote;
    purlnote.setProcessEnvironment(env);
    purlnote.setWorkingDirectory(sandbox.path("work"));
    purlnote.start(QStringLiteral(PURLNOTE_EXE), {});
    QVERIFY(purlnote.waitForStarted());
    QString err;
    // The text can arrive in pieces and each read empties the buffer, so every poll appends to err
    // and searches all that has come so far. A path split over two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(purlnote.readAllStandardError())).contains(taken), TimeoutMs);
    QVERIFY2(err.contains(problem) && err.contains(QLatin1String("XDG_RUNTIME_DIR")), qPrintable(err));
    // The error box waits for the user; a termination signal closes it as well.
    QTest::qWait(300);
    QCOMPARE(purlnote.state(), QProcess::Running);
    ::kill(pid_t(purlnote.processId()), SIGTERM);
    QVERIFY(purlnote.waitForFinished(TimeoutMs));
    // NormalExit shows that the program handled SIGTERM and left by itself. Death by the signal
    // would be reported as CrashExit.
    QCOMPARE(purlnote.exitStatus(), QProcess::NormalExit);
    QCOMPARE(purlnote.exitCode(), 1);
    QVERIFY2(!QFileInfo::exists(sandbox.path("work") + QStringLiteral("/Data")), "started all the same");

    // The bridge, started by a browser, says so where the browser logs it.
    QProcess bridge;
    bridge.setProcessEnvironment(env);
    // A Chromium browser starts a native messaging host with the origin of the calling extension
    // as its argument, and this imitates such a start.
    bridge.start(QStringLiteral(PURLNOTE_BRIDGE_EXE),
                 {QStringLiteral("chrome-extension://%1/").arg(QLatin1String(BridgeIds::ChromiumExtensionId))});
    QVERIFY(bridge.waitForStarted());
    QString bridgeErr;
    QTRY_VERIFY_WITH_TIMEOUT((bridgeErr += QString::fromUtf8(bridge.readAllStandardError())).contains(taken), TimeoutMs);
    QVERIFY2(bridgeErr.contains(problem) && bridgeErr.contains(QLatin1String("XDG_RUNTIME_DIR")), qPrintable(bridgeErr));
    // Closing its standard input is how the bridge learns that the browser is gone. It must then
    // end without a signal.
    bridge.closeWriteChannel();
    QVERIFY(bridge.waitForFinished(TimeoutMs));
}

void TestCommandLine::refusedAddRequests_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("line feed in the address") << QStringList{"--add", "http://a.example/\nx"} << "control character";
    QTest::newRow("tab in the address") << QStringList{"--add", "http://a.example/\tx", "--title", "t"}
                                        << "control character";
    // This row also covers the form with "=", whose value is checked like a separate word.
    QTest::newRow("DEL in the address") << QStringList{"--add=http://a.example/\x7f"} << "control character";
    QTest::newRow("no address") << QStringList{"--add"} << "--add needs the address";
    // An empty address gets the same message as a missing one.
    QTest::newRow("empty address") << QStringList{"--add", ""} << "--add needs the address";
    QTest::newRow("title alone") << QStringList{"--title", "t"} << "--title goes with --add";
}

// A mistake in --add is told on stderr before anything is started, made or sent.
void TestCommandLine::refusedAddRequests()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // The sandbox has no display either, so exit code 2 instead of 1 also shows that the arguments
    // are checked before a display is looked for.
    Sandbox sandbox;
    QProcess process;
    process.setProcessEnvironment(sandbox.environment());
    process.setWorkingDirectory(sandbox.path("work"));
    process.start(QStringLiteral(PURLNOTE_EXE), arguments);
    QVERIFY(process.waitForFinished(TimeoutMs));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // The message must be the very first thing on stderr, so a warning printed before it fails the
    // row.
    QVERIFY2(err.startsWith(QLatin1String("purlnote: ")) && err.contains(message), qPrintable(err));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(sandbox.made(), QStringList{});
}

void TestCommandLine::noDisplaySaysSo_data()
{
    // An empty value means that DISPLAY stays unset, not that it is set to nothing.
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QStringList>("told");  // what the error names

    QTest::newRow("no display variable") << QByteArray() << QStringList{"purlnote: no display found", "DISPLAY", "WAYLAND_DISPLAY"};
    // A display number no server listens on.
    int unused = 900;
    // A local X server for display N keeps its socket at /tmp/.X11-unix/XN. The loop takes the
    // first number from 900 up without one: if X900 exists, the row uses ":901".
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    const QByteArray display = ":" + QByteArray::number(unused);
    QTest::newRow("display without a server") << display
                                              << QStringList{"purlnote: the display could not be opened",
                                                             QStringLiteral("DISPLAY=") + QLatin1String(display),
                                                             "WAYLAND_DISPLAY is not set"};
}

void TestCommandLine::noDisplaySaysSo()
{
    QFETCH(QByteArray, display);
    QFETCH(QStringList, told);

    Sandbox sandbox;
    QProcessEnvironment env = sandbox.environment();
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(sandbox.path("work"));
    process.start(QStringLiteral(PURLNOTE_EXE), {});
    // Without a display no error box can wait for the user, so the program has to end by itself
    // here, unlike in runtimeFolderOfAnotherUser.
    QVERIFY(process.waitForFinished(TimeoutMs));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    for (const QString &part : told)
        QVERIFY2(err.contains(part), qPrintable(err));
    // "Reinstalling" comes from Qt's own message about a platform plugin that could not be
    // initialized. Its absence shows that purlnote reported the problem before Qt gave up.
    QVERIFY2(!err.contains(QLatin1String("Reinstalling")), qPrintable(err));
    QVERIFY2(!QFileInfo::exists(sandbox.path("work") + QStringLiteral("/Data")), "started all the same");
}

// Makes a QCoreApplication only, so the test itself runs on a machine without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
