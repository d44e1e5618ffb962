#include "bridge/HostManifest.h"
#include "platform/AtomicFile.h"
#include "settings/AutoRun.h"
#include "settings/ProfileFile.h"
#include "store/LinkBackup.h"
#include "store/LinkSchema.h"
#include "store/LinkStore.h"
#include "store/SqliteDatabase.h"
#include "store/XmlExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/resource.h>

namespace {

// The test program runs itself as the writer that is killed: this variable names its job.
constexpr char JobVariable[] = "PURLNOTE_KILLED_WRITE_JOB";
// Set, the writer writes again and again, saying on its output when the first one is done.
constexpr char LoopVariable[] = "PURLNOTE_KILLED_WRITE_LOOP";
constexpr int LoopKills = 40;
constexpr int MostKillDelayMs = 15;
const QLocale English(QLocale::English, QLocale::UnitedStates);

// One write of the job's target below `work`, as the program (or the bridge) makes it.
int writeOnce(const QString &job, const QString &work)
{
    const QString database = work + QStringLiteral("/Data/LinkData.mdb");
    if (job == QLatin1String("settings")) {
        ProfileFile(work + QStringLiteral("/out/purlnote.ini")).writeString(QStringLiteral("Memo"), QStringLiteral("Text"), QString(2000, QChar('n')));
    } else if (job == QLatin1String("autostart")) {
        SetAutoRun(QStringLiteral("Purlnote"), QStringLiteral("/opt/") + QString(3000, QChar('p')) + QStringLiteral("/purlnote"), false);
    } else if (job == QLatin1String("backup")) {
        LinkBackup::BackUpDatabase(database, work + QStringLiteral("/out"));
    } else if (job == QLatin1String("export")) {
        XmlExport::ExportDatabaseToXml(database, work + QStringLiteral("/out/links.xml"), English);
    } else if (job == QLatin1String("manifest")) {
        const HostManifest::Outcome outcome = HostManifest::install(
            { HostManifest::userDataDirLocation(work + QStringLiteral("/out")) }, true,
            QStringLiteral("/opt/") + QString(500, QChar('b')) + QStringLiteral("/purlnote-bridge"), QString());
        return outcome.ok ? 0 : 1;
    } else {
        return 2;
    }
    return 0;
}

} // namespace

class TestKilledWrites : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_work;

    // Runs the job in a child process; with `sizeLimit` the child may not write a file past
    // that many bytes and is killed by the system where it tries.
    QProcess::ExitStatus runWriter(const QString &job, rlim_t sizeLimit)
    {
        QProcess child;
        startWriter(child, job, sizeLimit, false);
        if (!child.waitForFinished(60000))
            child.kill();
        if (child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0)
            qWarning("%s: %s", qPrintable(job), child.readAllStandardError().constData());
        return child.exitStatus();
    }

    // Kills a writer that writes again and again at a random moment after its first write.
    bool killWriterSomewhere(const QString &job)
    {
        QProcess child;
        startWriter(child, job, 0, true);
        if (!child.waitForReadyRead(60000))
            return false;
        QThread::usleep(QRandomGenerator::global()->bounded(MostKillDelayMs * 1000));
        child.kill();
        return child.waitForFinished(60000) && child.exitStatus() == QProcess::CrashExit;
    }

    void startWriter(QProcess &child, const QString &job, rlim_t sizeLimit, bool loop)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (loop)
            environment.insert(QLatin1String(LoopVariable), QStringLiteral("1"));
        environment.insert(QLatin1String(JobVariable), job);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_work.filePath(QStringLiteral("out/config")));
        child.setProcessEnvironment(environment);
        child.setArguments({ m_work.path() });
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setChildProcessModifier([sizeLimit] {
            const rlimit noCore { 0, 0 };
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (sizeLimit != 0) {
                const rlimit size { sizeLimit, sizeLimit };
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
        });
        child.start();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("Data"))));
        QCOMPARE(LinkStore::CreateDatabase(m_work.filePath(QStringLiteral("Data/LinkData.mdb"))), QString());
        SqliteDatabase db(m_work.filePath(QStringLiteral("Data/LinkData.mdb")), SqliteDatabase::OpenMode::ExistingFile);
        db.exec(LinkSchema::createTableStatement());
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO LinkTable (Link, MemoData, Enscript, Disable, DateRegistered) "
                "SELECT 'http://' || i || '.example/', printf('%.200c', 'm'), 0, 0, '2024-03-05T07:08:09.000' FROM n");
    }

    void noLitterAndTheTargetWhole_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("target");      // below the work folder
        QTest::addColumn<qulonglong>("sizeLimit"); // below the size of the new file
        QTest::newRow("settings file") << "settings" << "out/purlnote.ini" << 1024ull;
        QTest::newRow("autostart entry") << "autostart" << "out/config/autostart/org.purlnote.Purlnote.desktop" << 1024ull;
        QTest::newRow("backup copy") << "backup" << "out/LinkData.mdb" << 16384ull;
        QTest::newRow("XML export") << "export" << "out/links.xml" << 16384ull;
        QTest::newRow("host manifest") << "manifest" << "out/NativeMessagingHosts/" + HostManifest::fileName() << 256ull;
    }

    // Each write killed part way, by the file-size limit in the middle and by a kill at any
    // moment: the target is always the whole earlier one, and at most one file of ours is left
    // beside it, which the next whole write takes away.
    void noLitterAndTheTargetWhole()
    {
        QFETCH(QString, job);
        QFETCH(QString, target);
        QFETCH(qulonglong, sizeLimit);
        QDir(m_work.filePath(QStringLiteral("out"))).removeRecursively();
        QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("out"))));
        const QString path = m_work.filePath(target);
        const QDir folder = QFileInfo(path).dir();
        const auto entries = [&folder] { return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };

        QCOMPARE(runWriter(job, 0), QProcess::NormalExit);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray whole = written.readAll();
        written.close();
        QVERIFY2(quint64(whole.size()) > sizeLimit, qPrintable(QString::number(whole.size())));
        const QStringList before = entries();
        QVERIFY(before.contains(QFileInfo(path).fileName()));

        for (int kill = 1; kill <= 3; ++kill) {
            QCOMPARE(runWriter(job, sizeLimit), QProcess::CrashExit);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), whole);
            written.close();
            const QStringList left = entries();
            QVERIFY2(left.size() <= before.size() + 1, qPrintable(left.join(QStringLiteral(", "))));
        }
        // Killed anywhere, at the end of a write too, between its last two steps.
        for (int kill = 1; kill <= LoopKills; ++kill) {
            QVERIFY(killWriterSomewhere(job));
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), whole);
            written.close();
            const QStringList left = entries();
            QVERIFY2(left.size() <= before.size() + 1, qPrintable(left.join(QStringLiteral(", "))));
        }
        QCOMPARE(runWriter(job, 0), QProcess::NormalExit);
        QCOMPARE(entries(), before);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), whole);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (const QString job = qEnvironmentVariable(JobVariable); !job.isEmpty()) {
        try {
            if (!qEnvironmentVariableIsSet(LoopVariable))
                return writeOnce(job, app.arguments().value(1));
            for (bool first = true;; first = false) {
                if (const int failed = writeOnce(job, app.arguments().value(1)))
                    return failed;
                if (first) {
                    fputs("written\n", stdout);
                    fflush(stdout);
                }
            }
        } catch (const std::exception &error) {
            fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    TestKilledWrites test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killedwrites.moc"
