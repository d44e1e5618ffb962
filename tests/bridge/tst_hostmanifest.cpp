#include "bridge/BridgeIds.h"
#include "bridge/HostManifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Bridge = QFileInfo(QStringLiteral(PURLNOTE_BRIDGE_EXE)).canonicalFilePath();

const QStringList ChromiumFamilyDirs = {
    QStringLiteral(".config/chromium/NativeMessagingHosts"),
    QStringLiteral(".config/google-chrome/NativeMessagingHosts"),
    QStringLiteral(".config/microsoft-edge/NativeMessagingHosts"),
    QStringLiteral(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts"),
    QStringLiteral(".config/vivaldi/NativeMessagingHosts"),
};
const QString FirefoxDir = QStringLiteral(".mozilla/native-messaging-hosts");
const QString ManifestName = QStringLiteral("org.purlnote.bridge.json");

struct Run
{
    int exitCode = -1;
    QString out;
};

Run runBridge(const QString &home, const QString &argument)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(env);
    process.start(Bridge, {argument});
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class TestHostManifest : public QObject
{
    Q_OBJECT

private slots:
    void content_data();
    void content();
    void installAndUninstall();
    void installReplacesOldManifest();
    void installReportsBlockedFolder();
    void help();
};

void TestHostManifest::content_data()
{
    QTest::addColumn<bool>("firefox");
    QTest::addColumn<QString>("allowedKey");
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<QString>("otherKey");

    QTest::newRow("Chromium family") << false << "allowed_origins" << "chrome-extension://kegedbckgaddbnhbecffdnangnlndfjb/"
                                     << "allowed_extensions";
    QTest::newRow("Firefox") << true << "allowed_extensions" << "purlnote@purlnote.example.org" << "allowed_origins";
}

void TestHostManifest::content()
{
    QFETCH(bool, firefox);
    QFETCH(QString, allowedKey);
    QFETCH(QString, allowed);
    QFETCH(QString, otherKey);

    const QString path = QStringLiteral("/opt/with space/purlnote-bridge");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        HostManifest::content(firefox ? HostManifest::Family::Firefox : HostManifest::Family::Chromium, path), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject manifest = document.object();
    QCOMPARE(manifest.value("name").toString(), QStringLiteral("org.purlnote.bridge"));
    QCOMPARE(manifest.value("type").toString(), QStringLiteral("stdio"));
    QCOMPARE(manifest.value("path").toString(), path);
    QVERIFY(!manifest.value("description").toString().isEmpty());
    QCOMPARE(manifest.value(allowedKey).toArray(), QJsonArray{allowed});
    QVERIFY(!manifest.contains(otherKey));
}

void TestHostManifest::installAndUninstall()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());

    const Run install = runBridge(home.path(), QStringLiteral("--install"));
    QCOMPARE(install.exitCode, 0);
    const QStringList allDirs = ChromiumFamilyDirs + QStringList{FirefoxDir};
    for (const QString &dir : allDirs) {
        const QString path = home.filePath(dir + QLatin1Char('/') + ManifestName);
        QVERIFY2(install.out.contains(path), qPrintable(install.out));
        const QJsonObject manifest = readJson(path);
        QCOMPARE(manifest.value("path").toString(), Bridge);
        QVERIFY(QFileInfo(manifest.value("path").toString()).isAbsolute());
        const bool firefox = dir == FirefoxDir;
        QCOMPARE(manifest.contains("allowed_origins"), !firefox);
        QCOMPARE(manifest.contains("allowed_extensions"), firefox);
        // Only the manifest: no temporary file left beside it.
        QCOMPARE(QDir(home.filePath(dir)).entryList(QDir::Files | QDir::Hidden), QStringList{ManifestName});
    }

    const Run uninstall = runBridge(home.path(), QStringLiteral("--uninstall"));
    QCOMPARE(uninstall.exitCode, 0);
    for (const QString &dir : allDirs) {
        const QString path = home.filePath(dir + QLatin1Char('/') + ManifestName);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY2(uninstall.out.contains(QStringLiteral("removed ") + path), qPrintable(uninstall.out));
    }

    const Run again = runBridge(home.path(), QStringLiteral("--uninstall"));
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(!again.out.contains(QStringLiteral("removed ")), qPrintable(again.out));
    QCOMPARE(again.out.count(QStringLiteral("nothing to remove")), allDirs.size());
}

void TestHostManifest::installReplacesOldManifest()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString dir = home.filePath(FirefoxDir);
    QVERIFY(QDir().mkpath(dir));
    QFile old(dir + QLatin1Char('/') + ManifestName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("{\"name\":\"org.purlnote.bridge\",\"path\":\"/old/place\"}");
    old.close();

    const HostManifest::Outcome outcome = HostManifest::install(home.path(), Bridge);
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.lines.size(), HostManifest::userLocations().size());
    QCOMPARE(readJson(old.fileName()).value("path").toString(), Bridge);
}

void TestHostManifest::installReportsBlockedFolder()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(".config")));
    // A file where Vivaldi's folder belongs.
    QFile blocker(home.filePath(".config/vivaldi"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const Run install = runBridge(home.path(), QStringLiteral("--install"));
    QCOMPARE(install.exitCode, 1);
    QVERIFY2(install.out.contains(QStringLiteral("Vivaldi: cannot")), qPrintable(install.out));
    // The others are written all the same.
    QCOMPARE(readJson(home.filePath(ChromiumFamilyDirs.first() + QLatin1Char('/') + ManifestName)).value("path").toString(),
             Bridge);
    QCOMPARE(readJson(home.filePath(FirefoxDir + QLatin1Char('/') + ManifestName)).value("path").toString(), Bridge);
}

void TestHostManifest::help()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const Run help = runBridge(home.path(), QStringLiteral("--help"));
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("--install")));
    QVERIFY(help.out.contains(QStringLiteral("--uninstall")));
    // Only a look: nothing written.
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

QTEST_GUILESS_MAIN(TestHostManifest)
#include "tst_hostmanifest.moc"
