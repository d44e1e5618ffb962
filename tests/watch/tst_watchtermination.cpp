// The real program ends at once on SIGTERM while a browser that never answers holds its side,
// and asks that browser nothing more.
#include "fakebrowser_helper.h"
#include "scriptedbrowser_helper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Generous: a loaded machine starts a Qt program slowly.
constexpr int StartMs = 30000;
// The silent side's request stays open this long before the signal.
constexpr int HoldMs = 500;
// Well below the 10 s a request may stay open: the end must not wait for it.
constexpr int EndMs = 3000;

} // namespace

class TestWatchTermination : public QObject
{
    Q_OBJECT

private slots:
    void sigtermDuringSilentHold()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString dde = dir.filePath(QStringLiteral("dde"));
        QVERIFY(QDir().mkpath(dde));
        QVERIFY(QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("work/Data"))));
        qputenv("PURLNOTE_DDE_DIR", dde.toUtf8());

        ScriptedBrowser ie(QStringLiteral("IExplore"), ScriptedBrowser::Mode::Silent);
        FakeBrowser firefox(QStringLiteral("FireFox"));
        QVERIFY(ie.start());
        QVERIFY(firefox.start());
        firefox.setPage(QStringLiteral("http://127.0.0.1/page"));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir.filePath(QStringLiteral("work")));
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(PURLNOTE_EXE), {});
        QVERIFY(program.waitForStarted(StartMs));

        // The silent side's first request is open; the other side goes on being asked.
        QTRY_COMPARE_WITH_TIMEOUT(ie.requests().size(), 1, StartMs);
        const int asked = firefox.requestCount();
        QTRY_VERIFY_WITH_TIMEOUT(firefox.requestCount() > asked + 4, StartMs);
        QTest::qWait(HoldMs);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(EndMs);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after SIGTERM").arg(sinceSignal.elapsed())));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(ie.requests().size(), 1);
    }
};

QTEST_MAIN(TestWatchTermination)
#include "tst_watchtermination.moc"
