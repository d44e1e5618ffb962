#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The real program as the user starts it: one copy per user session, and a clean end on
// SIGTERM.
class TestProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), m_dir.filePath(QStringLiteral("dde")));
        return env;
    }

    void startProgram(QProcess &process) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_dir.filePath(QStringLiteral("work")));
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(PURLNOTE_EXE), {});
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
    }

    void oneCopyPerSessionAndCleanEnd()
    {
        QProcess first;
        startProgram(first);
        QVERIFY(first.waitForStarted());
        const QString database = m_dir.filePath(QStringLiteral("work/Data/LinkData.mdb"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(database).isFile(), 10000);

        QProcess second;
        startProgram(second);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);

        // The lock went with the process: the next start is a first copy again.
        QProcess third;
        startProgram(third);
        QVERIFY(third.waitForStarted());
        QTest::qWait(1000);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
