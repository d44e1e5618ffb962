/*
 * Checks two decisions made from a description of the session: which Qt platform list to ask for,
 * and whether to report that no display can be reached. The session is passed in as plain values,
 * so the rows need neither a real display nor changes to the environment. An empty result means
 * there is nothing to do: choose() leaves the platform alone, and missingDisplay() has nothing to
 * report. A platform the user named, by variable or by option, settles both questions.
 */
#include "platform/DisplayPlatform.h"

#include <QTest>

class TestDisplayPlatform : public QObject
{
    Q_OBJECT

private slots:
    void choose_data();
    void choose();
    void missingDisplay_data();
    void missingDisplay();
};

void TestDisplayPlatform::choose_data()
{
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("chosen");

    const QStringList plain{"purlnote"};
    // Qt tries the platforms of such a list in order: xcb first, which reaches the X server that
    // XWayland provides, then wayland if that fails.
    QTest::newRow("Wayland with XWayland") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0")
                                           << QByteArray() << plain << QByteArray("xcb;wayland");
    // Either sign of Wayland is enough, the socket name here or the session type in the next row,
    // as long as an X display is set too.
    QTest::newRow("Wayland socket, no session type") << QByteArray("wayland-0") << QByteArray() << QByteArray(":1")
                                                     << QByteArray() << plain << QByteArray("xcb;wayland");
    QTest::newRow("Wayland session type only") << QByteArray() << QByteArray("wayland") << QByteArray(":1")
                                               << QByteArray() << plain << QByteArray("xcb;wayland");
    // With no X display there is nothing for xcb to connect to, so no list is given.
    QTest::newRow("Wayland without X") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray()
                                       << QByteArray() << plain << QByteArray();
    // The user's own choice wins over the list, whether it comes from the platform value or, as in
    // the next row, from an argument.
    QTest::newRow("user chose a platform") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0")
                                           << QByteArray("wayland") << plain << QByteArray();
    QTest::newRow("user chose -platform") << QByteArray("wayland-0") << QByteArray() << QByteArray(":0")
                                          << QByteArray() << QStringList{"purlnote", "-platform", "wayland"}
                                          << QByteArray();
    // The first argument is the program's name and is skipped, so "-platform" in that place does
    // not count as a choice.
    QTest::newRow("program name is not an option") << QByteArray("wayland-0") << QByteArray() << QByteArray(":0")
                                                   << QByteArray() << QStringList{"-platform"} << QByteArray("xcb;wayland");
    QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << QByteArray(":0") << QByteArray() << plain
                                 << QByteArray();
    QTest::newRow("no display at all") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << plain
                                       << QByteArray();
}

void TestDisplayPlatform::choose()
{
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, platform);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, chosen);

    // The values go in by position and the first four have the same type, so swapping two of them
    // would still compile.
    const DisplayPlatform::Session session{wayland, sessionType, display, platform, arguments};
    QCOMPARE(DisplayPlatform::choose(session), chosen);
}

void TestDisplayPlatform::missingDisplay_data()
{
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("missing");

    const QStringList plain{"purlnote"};
    QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << plain << true;
    QTest::newRow("X11") << QByteArray() << QByteArray(":0") << QByteArray() << plain << false;
    // One of the two displays is enough: a Wayland socket without X is not a missing display.
    QTest::newRow("Wayland") << QByteArray("wayland-0") << QByteArray() << QByteArray() << plain << false;
    // A named platform silences the message even with no display set; offscreen, for one, draws
    // without any.
    QTest::newRow("QT_QPA_PLATFORM") << QByteArray() << QByteArray() << QByteArray("offscreen") << plain << false;
    QTest::newRow("-platform") << QByteArray() << QByteArray() << QByteArray()
                               << QStringList{"purlnote", "-platform", "offscreen"} << false;
    // The option is also recognised with two dashes and with its value behind an equals sign.
    QTest::newRow("--platform=") << QByteArray() << QByteArray() << QByteArray()
                                 << QStringList{"purlnote", "--platform=vnc"} << false;
}

void TestDisplayPlatform::missingDisplay()
{
    QFETCH(QByteArray, wayland);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, platform);
    QFETCH(QStringList, arguments);
    QFETCH(bool, missing);

    // The session type stays x11 in each row, the "nothing" row included, so naming a session type
    // does not count as having a display.
    const DisplayPlatform::Session session{wayland, QByteArray("x11"), display, platform, arguments};
    const QString message = DisplayPlatform::missingDisplay(session);
    QCOMPARE(!message.isEmpty(), missing);
    if (missing)
        QVERIFY2(message.startsWith(QLatin1String("no display found")) && message.contains(QLatin1String("DISPLAY"))
                     && message.contains(QLatin1String("WAYLAND_DISPLAY")),
                 qPrintable(message));
}

QTEST_GUILESS_MAIN(TestDisplayPlatform)
#include "tst_displayplatform.moc"
