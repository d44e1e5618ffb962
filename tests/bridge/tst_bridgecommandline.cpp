/*
 * Checks how the bridge's argument list becomes a mode, a service name, an --all flag and a list
 * of folders. One function fills a table of argument lists with the expected results, and Qt Test
 * runs the other once per row, parsing that row's arguments and comparing the outcome. Cells are
 * matched to columns by position, so a new row must stream its five values in the order the
 * columns were added.
 */
#include "bridge/BridgeCommandLine.h"

#include <QTest>

using Mode = BridgeCommandLine::Mode;
// Table cells are stored by meta type, which is how a Mode gets into a column and back out through
// QFETCH.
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
    // In rows that expect Invalid, this cell and the next are only fillers: parse() compares them
    // for the other modes alone.
    QTest::addColumn<bool>("all");
    QTest::addColumn<QStringList>("dirs");

    const QString origin = QStringLiteral("chrome-extension://kegedbckgaddbnhbecffdnangnlndfjb/");
    const QString firefoxManifest = QStringLiteral("/home/u/.mozilla/native-messaging-hosts/org.purlnote.bridge.json");

    QTest::newRow("Chromium origin") << QStringList{origin} << Mode::Serve << "IExplore" << false << QStringList{};
    QTest::newRow("Chromium origin, parent window") << QStringList{origin, "--parent-window=0"} << Mode::Serve
                                                    << "IExplore" << false << QStringList{};
    // The manifest's path and the add-on's id together select the FireFox side; rows further down
    // show that either one missing is Invalid.
    QTest::newRow("Firefox") << QStringList{firefoxManifest, "purlnote@purlnote.example.org"} << Mode::Serve
                             << "FireFox" << false << QStringList{};
    QTest::newRow("install") << QStringList{"--install"} << Mode::Install << "" << false << QStringList{};
    QTest::newRow("uninstall") << QStringList{"--uninstall"} << Mode::Uninstall << "" << false << QStringList{};
    QTest::newRow("help") << QStringList{"--help"} << Mode::Help << "" << false << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << Mode::Help << "" << false << QStringList{};
    QTest::newRow("nothing") << QStringList{} << Mode::Invalid << "" << false << QStringList{};
    QTest::newRow("install with more") << QStringList{"--install", "x"} << Mode::Invalid << "" << false << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << Mode::Version << "" << false << QStringList{};
    // This row and the next hold the same two options in both orders, so --all may stand before
    // its command.
    QTest::newRow("install all") << QStringList{"--install", "--all"} << Mode::Install << "" << true << QStringList{};
    QTest::newRow("all before install") << QStringList{"--all", "--install"} << Mode::Install << "" << true
                                        << QStringList{};
    // Both spellings of --dir are taken, and the folders come back in the order given.
    QTest::newRow("install dirs") << QStringList{"--install", "--dir", "/p/one", "--dir=/p/two.json"} << Mode::Install
                                  << "" << false << QStringList{"/p/one", "/p/two.json"};
    // A relative folder is handed on as typed, not made absolute.
    QTest::newRow("uninstall dir") << QStringList{"--uninstall", "--dir", "rel"} << Mode::Uninstall << "" << false
                                   << QStringList{"rel"};
    QTest::newRow("dir without folder") << QStringList{"--install", "--dir"} << Mode::Invalid << "" << false
                                        << QStringList{};
    QTest::newRow("empty dir=") << QStringList{"--install", "--dir="} << Mode::Invalid << "" << false << QStringList{};
    // --all and --dir each work with --install but exclude each other.
    QTest::newRow("all and dir") << QStringList{"--install", "--all", "--dir", "/p"} << Mode::Invalid << "" << false
                                 << QStringList{};
    // Unlike --dir, --all is refused with --uninstall.
    QTest::newRow("uninstall all") << QStringList{"--uninstall", "--all"} << Mode::Invalid << "" << false
                                   << QStringList{};
    QTest::newRow("dir alone") << QStringList{"--dir", "/p"} << Mode::Invalid << "" << false << QStringList{};
    QTest::newRow("help with dir") << QStringList{"--help", "--dir", "/p"} << Mode::Invalid << "" << false
                                   << QStringList{};
    QTest::newRow("two commands") << QStringList{"--install", "--uninstall"} << Mode::Invalid << "" << false
                                  << QStringList{};
    QTest::newRow("other scheme") << QStringList{"moz-extension://abc/"} << Mode::Invalid << "" << false << QStringList{};
    QTest::newRow("Firefox without add-on id") << QStringList{firefoxManifest, ""} << Mode::Invalid << "" << false << QStringList{};
    QTest::newRow("Firefox manifest alone") << QStringList{firefoxManifest} << Mode::Invalid << "" << false << QStringList{};
    // Two arguments alone do not make a Firefox start: the first must look like a manifest.
    QTest::newRow("two words, no manifest") << QStringList{"a", "b"} << Mode::Invalid << "" << false << QStringList{};
}

void TestBridgeCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Mode, mode);
    QFETCH(QString, service);
    QFETCH(bool, all);
    QFETCH(QStringList, dirs);

    const BridgeCommandLine command = BridgeCommandLine::parse(arguments);
    QCOMPARE(command.mode, mode);
    QCOMPARE(command.service, service);
    if (mode != Mode::Invalid) {
        QCOMPARE(command.all, all);
        QCOMPARE(command.dataDirs, dirs);
    }
    // The problem text is filled exactly when the mode is Invalid, so a valid row with a leftover
    // message fails too.
    QCOMPARE(command.problem.isEmpty(), mode != Mode::Invalid);
}

QTEST_GUILESS_MAIN(TestBridgeCommandLine)
#include "tst_bridgecommandline.moc"
