/*
 * Runs two syncthing processes on the loopback, each with its own home and folder under one
 * temporary directory, then checks that a database row travels between two SyncPrograms through
 * them. Set-up goes in two passes, since each instance's configuration names the device id and
 * port of both. The processes stay in m_instances from set-up until cleanupTestCase ends them, and
 * the test reads their state to tell a dead tool from a failed carry. Where syncthing is missing,
 * makes no keys or won't start, the whole case is skipped.
 */
#include "syncprograms_helper.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

// The journals carried by the real tool: two syncthing instances on this machine, each with its
// own home and folder, connected to each other over the loopback only, between two programs.
class TestSyncthing : public QObject
{
    Q_OBJECT

    static constexpr int CarryMs = 120000;

    struct Instance
    {
        QString home;
        QString folder;
        QString deviceId;
        quint16 port = 0;
        QProcess process;
    };

    // Declared before m_instances, so it is destroyed after them: the processes are gone before
    // their homes and folders are removed.
    QTemporaryDir m_dir;
    Instance m_instances[2];

    // Port 0 lets the system pick an unused port. The server closes on return, which frees the
    // number for syncthing to listen on.
    static quint16 freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    // A configuration that talks to nobody but the other instance: no discovery, relays, NAT,
    // usage reports or upgrades, no web interface.
    QByteArray configOf(int i) const
    {
        const Instance &self = m_instances[i];
        QByteArray devices;
        QByteArray members;
        // Each instance lists itself as well as its peer, both as a device and as a member of the
        // folder. Both ids and ports must therefore be filled in before the first call.
        for (const Instance &instance : m_instances) {
            members += "<device id=\"" + instance.deviceId.toUtf8() + "\"></device>";
            devices += "<device id=\"" + instance.deviceId.toUtf8()
                + "\" compression=\"metadata\" introducer=\"false\"><address>tcp://127.0.0.1:"
                + QByteArray::number(instance.port) + "</address></device>\n";
        }
        return "<configuration version=\"36\">\n"
               "<folder id=\"purlnote\" label=\"purlnote\" path=\"" + self.folder.toUtf8()
            + "\" type=\"sendreceive\" rescanIntervalS=\"1\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">"
            + members + "</folder>\n" + devices
            + "<gui enabled=\"false\"></gui>\n"
              "<options><listenAddress>tcp://127.0.0.1:" + QByteArray::number(self.port)
            + "</listenAddress><globalAnnounceEnabled>false</globalAnnounceEnabled>"
              "<localAnnounceEnabled>false</localAnnounceEnabled><relaysEnabled>false</relaysEnabled>"
              "<natEnabled>false</natEnabled><urAccepted>-1</urAccepted><autoUpgradeIntervalH>0</autoUpgradeIntervalH>"
              "<crashReportingEnabled>false</crashReportingEnabled><startBrowser>false</startBrowser></options>\n"
              "</configuration>\n";
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("syncthing")).isEmpty())
            QSKIP("syncthing is not installed (scripts/deps.sh test installs it)");
        for (int i = 0; i < 2; ++i) {
            Instance &instance = m_instances[i];
            instance.home = m_dir.filePath(QStringLiteral("st%1").arg(i));
            instance.folder = m_dir.filePath(QStringLiteral("folder%1").arg(i));
            // Syncthing won't sync a folder that lacks its marker, and the configuration is
            // written by hand, so the marker is made here. mkpath creates the folder along with
            // it.
            QDir().mkpath(instance.folder + QStringLiteral("/.stfolder"));
            instance.port = freePort();
            QProcess generate;
            generate.setProcessChannelMode(QProcess::MergedChannels);
            generate.start(QStringLiteral("syncthing"), {QStringLiteral("generate"), QStringLiteral("--home=") + instance.home});
            generate.waitForFinished(60000);
            // The id runs up to the first character that is not a capital, a digit or a hyphen.
            // The channels are merged, so it is found whichever stream it was printed on.
            const QRegularExpressionMatch id =
                QRegularExpression(QStringLiteral("Device ID: ([A-Z0-9-]+)")).match(QString::fromUtf8(generate.readAll()));
            if (!id.hasMatch())
                QSKIP("syncthing could not make its keys here");
            instance.deviceId = id.captured(1);
        }
        // Starts only when both ids and ports are known, because configOf(0) already needs those
        // of instance 1.
        for (int i = 0; i < 2; ++i) {
            Instance &instance = m_instances[i];
            QFile config(instance.home + QStringLiteral("/config.xml"));
            // Truncating replaces any configuration that the generate step left, while the keys
            // behind the device id stay in the same home.
            QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write(configOf(i));
            config.close();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Keeps whatever the process looks up under HOME inside the temporary directory, away
            // from the user's own files.
            env.insert(QStringLiteral("HOME"), instance.home);
            env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
            instance.process.setProcessEnvironment(env);
            instance.process.setProcessChannelMode(QProcess::MergedChannels);
            instance.process.start(QStringLiteral("syncthing"),
                                   {QStringLiteral("serve"), QStringLiteral("--home=") + instance.home,
                                    QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                                    QStringLiteral("--logfile=") + instance.home + QStringLiteral("/log.txt")});
            if (!instance.process.waitForStarted(30000))
                QSKIP("syncthing cannot run here");
        }
    }

    void cleanupTestCase()
    {
        for (Instance &instance : m_instances) {
            // Covers an instance that was never started because set-up skipped early, as well as
            // one that has already ended.
            if (instance.process.state() == QProcess::NotRunning)
                continue;
            instance.process.terminate();
            if (!instance.process.waitForFinished(30000)) {
                instance.process.kill();
                instance.process.waitForFinished();
            }
        }
    }

    void changesTravelThroughSyncthing()
    {
        SyncProgram a(m_dir.filePath(QStringLiteral("a")), m_instances[0].folder);
        SyncProgram b(m_dir.filePath(QStringLiteral("b")), m_instances[1].folder);
        a.start();
        b.start();
        // The insert below goes straight into a's database, so the file has to exist first.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(a.databasePath()), SyncProgram::WaitMs);
        a.exec("INSERT INTO LinkTable (Link, MemoData, Enscript, Disable) VALUES ('https://work.example/', 'from a', 0, 0)");
        // The first carry waits for the two instances to find each other.
        const bool carried = QTest::qWaitFor(
            [&] { return b.table() == QStringList{QStringLiteral("https://work.example/|from a|0")}; }, CarryMs);
        // An ended first instance counts as a skip; if it still runs and nothing arrived, that is
        // a failure.
        if (!carried && m_instances[0].process.state() != QProcess::Running)
            QSKIP("syncthing ended before it carried anything");
        QVERIFY2(carried, "syncthing did not carry the journal to the other program");
        // The edit goes the other way, from b to a, so both directions are covered. The table
        // holds a single row, so no WHERE is needed.
        b.exec("UPDATE LinkTable SET MemoData = 'edited on b'");
        QTRY_COMPARE_WITH_TIMEOUT(a.table(), QStringList{QStringLiteral("https://work.example/|edited on b|0")}, CarryMs);
        // Each folder holds only the journals and snapshots, with no conflict copy.
        for (const Instance &instance : m_instances) {
            // Syncthing puts "sync-conflict" in the name of the copy it keeps when both sides
            // changed a file. Hidden files are included, but only the folder's top level is
            // searched.
            const QStringList conflicts =
                QDir(instance.folder).entryList({QStringLiteral("*sync-conflict*")}, QDir::Files | QDir::Hidden);
            QVERIFY2(conflicts.isEmpty(), qPrintable(conflicts.join(' ')));
        }
    }
};

QTEST_GUILESS_MAIN(TestSyncthing)
#include "tst_syncthing.moc"
