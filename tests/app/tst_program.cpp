#include "StoredLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program as the user starts it: one copy per user session, and a clean end on
// SIGTERM or SIGINT whatever window or box is open.
class TestProgram : public QObject
{
    Q_OBJECT

private:
    // A working folder whose table holds the page the fake browser shows: a note is open.
    static constexpr char NotedFolder[] = "noted";
    static constexpr char NotedPage[] = "http://127.0.0.1/noted";

    // Generous: a loaded machine starts a Qt program slowly.
    static constexpr int WaitMs = 30000;

    QTemporaryDir m_dir;
    QProcess m_browser;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), m_dir.filePath(QStringLiteral("dde")));
        // The program records the folders it is started from there: not the user's own.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        return env;
    }

    void startProgram(QProcess &process, const QString &workFolder = QStringLiteral("work")) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_dir.filePath(workFolder));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(PURLNOTE_EXE), {});
    }

    // The single-instance sockets in the runtime folder. Only a first copy listens, and it
    // does so once it handles termination signals.
    QStringList sockets() const
    {
        return QDir(m_dir.filePath(QStringLiteral("runtime"))).entryList({QStringLiteral("*.socket")}, QDir::System);
    }

    // Until then a signal could still meet the default handler and kill the program.
    bool waitUntilListening(QProcess &process) const
    {
        return process.waitForStarted(WaitMs) && QTest::qWaitFor([this] { return sockets().size() == 1; }, WaitMs);
    }

    // A fresh working folder below the test's own.
    QString makeWorkFolder(const QString &name) const
    {
        QDir(m_dir.filePath(name)).removeRecursively();
        QDir().mkpath(m_dir.filePath(name + QStringLiteral("/Data")));
        return name;
    }

    static void expectCleanEnd(QProcess &process)
    {
        if (!process.waitForFinished(WaitMs)) {
            process.kill();
            process.waitForFinished();
            QFAIL("the program outlived the signal");
        }
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"runtime", "dde", "work"}) {
            const QString path = m_dir.filePath(QLatin1String(folder));
            QVERIFY(QDir().mkpath(path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.filePath(makeWorkFolder(QLatin1String(NotedFolder)))));
        StoredLinks::add(QLatin1String(NotedPage), QStringLiteral("note"));
        QDir::setCurrent(old);
        m_browser.setProcessEnvironment(environment());
        m_browser.start(QStringLiteral(PURLNOTE_FIXTURE_DIR "/dde_test_server"),
                        {QStringLiteral("IExplore"), QStringLiteral("WWW_GetWindowInfo"),
                         QStringLiteral("\"%1\",\"Page\"").arg(QLatin1String(NotedPage))});
        QVERIFY(m_browser.waitForReadyRead(10000));
        QCOMPARE(m_browser.readLine().trimmed(), QByteArray("ready"));
    }

    void cleanupTestCase()
    {
        m_browser.kill();
        m_browser.waitForFinished();
    }

    void oneCopyPerSessionAndCleanEnd()
    {
        QProcess first;
        startProgram(first);
        QVERIFY(first.waitForStarted());
        const QString database = m_dir.filePath(QStringLiteral("work/Data/LinkData.mdb"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(database).isFile(), WaitMs);
        QCOMPARE(sockets().size(), 1);

        QProcess second;
        startProgram(second);
        QVERIFY(second.waitForFinished(WaitMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(WaitMs));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(sockets(), QStringList());

        // The lock went with the process: the next start is a first copy again.
        QProcess third;
        startProgram(third);
        QVERIFY(waitUntilListening(third));
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(third.waitForFinished(WaitMs));
        QCOMPARE(third.exitStatus(), QProcess::NormalExit);
        QCOMPARE(third.exitCode(), 0);
    }

    void signalEndsProgramWithNoteOpen_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    // The main window's close rule refuses and hides it; that must not keep a note (or the
    // program) alive. The order of the windows varies from run to run, hence a few runs.
    void signalEndsProgramWithNoteOpen()
    {
        QFETCH(int, signalNumber);
        for (int run = 0; run < 3; ++run) {
            QProcess program;
            startProgram(program, NotedFolder);
            QVERIFY(waitUntilListening(program));
            // The note opens on the second tick; give the main window and a few ticks their time.
            QTest::qWait(1500);
            QCOMPARE(program.state(), QProcess::Running);
            ::kill(pid_t(program.processId()), signalNumber);
            expectCleanEnd(program);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A signal while the start-up error box waits for its OK, before the main loop runs.
    void signalDuringStartUpErrorBox()
    {
        const QString work = makeWorkFolder(QStringLiteral("broken"));
        {
            QFile foreign(m_dir.filePath(work + QStringLiteral("/Data/LinkData.mdb")));
            QVERIFY(foreign.open(QIODevice::WriteOnly));
            foreign.write(QByteArray(8192, 'x'));
        }
        QProcess program;
        startProgram(program, work);
        QVERIFY(waitUntilListening(program));
        // The main window, which raises the box, comes after the socket.
        QTest::qWait(1500);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), SIGTERM);
        expectCleanEnd(program);
    }

    // The way a shell user bounds a run: `timeout 3 purlnote` returns.
    void timeoutCommandReturns()
    {
        const QString timeoutTool = QStandardPaths::findExecutable(QStringLiteral("timeout"));
        if (timeoutTool.isEmpty())
            QSKIP("no timeout command");
        QProcess program;
        program.setProcessEnvironment(environment());
        program.setWorkingDirectory(m_dir.filePath(QLatin1String(NotedFolder)));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(timeoutTool, {QStringLiteral("3"), QStringLiteral(PURLNOTE_EXE)});
        QVERIFY(program.waitForFinished(WaitMs));
        QCOMPARE(program.exitCode(), 124); // timeout's own word for "had to signal it"
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
