#include "bridge/BridgeCommandLine.h"

#include <QTest>

using Mode = BridgeCommandLine::Mode;
Q_DECLARE_METATYPE(BridgeCommandLine::Mode)

class TestBridgeCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestBridgeCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("service");

    const QString origin = QStringLiteral("chrome-extension://kegedbckgaddbnhbecffdnangnlndfjb/");
    const QString firefoxManifest = QStringLiteral("/home/u/.mozilla/native-messaging-hosts/org.purlnote.bridge.json");

    QTest::newRow("Chromium origin") << QStringList{origin} << Mode::Serve << "IExplore";
    QTest::newRow("Chromium origin, parent window") << QStringList{origin, "--parent-window=0"} << Mode::Serve
                                                    << "IExplore";
    QTest::newRow("Firefox") << QStringList{firefoxManifest, "purlnote@purlnote.example.org"} << Mode::Serve
                             << "FireFox";
    QTest::newRow("install") << QStringList{"--install"} << Mode::Install << "";
    QTest::newRow("uninstall") << QStringList{"--uninstall"} << Mode::Uninstall << "";
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << "";
    QTest::newRow("-h") << QStringList{"-h"} << Mode::Help << "";
    QTest::newRow("nothing") << QStringList{} << Mode::Invalid << "";
    QTest::newRow("install with more") << QStringList{"--install", "x"} << Mode::Invalid << "";
    QTest::newRow("other scheme") << QStringList{"moz-extension://abc/"} << Mode::Invalid << "";
    QTest::newRow("Firefox without add-on id") << QStringList{firefoxManifest, ""} << Mode::Invalid << "";
    QTest::newRow("Firefox manifest alone") << QStringList{firefoxManifest} << Mode::Invalid << "";
    QTest::newRow("two words, no manifest") << QStringList{"a", "b"} << Mode::Invalid << "";
}

void TestBridgeCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, service);

    const BridgeCommandLine command = BridgeCommandLine::parse(arguments);
    QCOMPARE(command.mode, mode);
    QCOMPARE(command.service, service);
    QCOMPARE(command.problem.isEmpty(), mode != Mode::Invalid);
}

QTEST_GUILESS_MAIN(TestBridgeCommandLine)
#include "tst_bridgecommandline.moc"
