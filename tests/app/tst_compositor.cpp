#include "MainFormFixture.h"
#include "StoredLinks.h"
#include "swaysession_helper.h"

#include "app/MainForm.h"
#include "app/TrayPopupMenu.h"
#include "note/MemoForm.h"
#include "settings/SettingsFile.h"
#include "ui/FormList.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>

// The program's windows under a real compositor: headless sway with the note rule of
// docs/sway-notes.conf, the program on XWayland (its choice on sway) and as a Wayland client.
// The program runs in a child (this test program with --client) as the session's user; it
// tells what it opened on its standard output, and the test reads what sway shows.
namespace {

constexpr char ClientArgument[] = "--client";
constexpr char NotedPage[] = "http://127.0.0.1/noted";
constexpr int NoteIntensity = 128;
constexpr int ColourTolerance = 14;
// The stand-in browser's colour, which no colour of the note is near.
constexpr char Background[] = "#ff0000";

// The child: a stand-in for the browser, a plain window of one colour that sway tiles over the
// workspace and focuses; then the main window with its tray icon, kept hidden, and the note of
// a noted page, which comes up over the stand-in. It reports the note (whether it paints its
// own alpha, a point of its intensity strip in window coordinates and that strip's colour) and
// every showing of the tray menu, and ends when its input closes.
int runClient(int argc, char **argv)
{
    QApplication app(argc, argv);
    FormList forms;
    MainFormFixture fixture;
    StoredLinks::add(QLatin1String(NotedPage), QStringLiteral("the note"));
    {
        QFile settings(settingsFileNameFor(QCoreApplication::applicationFilePath()));
        if (!settings.open(QIODevice::WriteOnly))
            return 2;
        settings.write("[Program]\nRightCorner=1\nIntensity=" + QByteArray::number(NoteIntensity) + "\n");
    }
    auto say = [](const QString &line) {
        std::fprintf(stdout, "%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    // Another colour for the stand-in after the switch, or "none" for a real browser's window.
    const QString standIn = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QLatin1String(Background);
    QWidget browser;
    if (standIn != QLatin1String("none")) {
        browser.setWindowTitle(QStringLiteral("browser"));
        QPalette ground = browser.palette();
        ground.setColor(QPalette::Window, QColor::fromString(standIn));
        browser.setPalette(ground);
        browser.setAutoFillBackground(true);
        browser.show();
        if (!QTest::qWaitForWindowExposed(&browser))
            return 3;
        QTest::qWait(500);
    }

    TMainForm form;
    form.Timer1->stop(); // no browsers here: the test opens the note
    QObject::connect(form.RxPopupMenu1, &QMenu::aboutToShow, &form, [&] {
        QTimer::singleShot(200, &form, [&] {
            const QRect menu = form.RxPopupMenu1->geometry();
            say(QStringLiteral("menu %1 %2 %3 %4").arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height()));
        });
    });
    form.CheckAddress(QLatin1String(NotedPage), true);
    TfrmMemo *note = form.IENote;
    if (!note)
        return 4;
    // Left of the strip's rotated letters, half way down.
    const QPoint probe = note->Panel3->mapTo(note, QPoint(4, note->Panel3->height() / 2));
    const QColor strip = note->Panel3->palette().color(QPalette::Window);
    say(QStringLiteral("note %1 %2 %3 %4 %5 %6 %7")
            .arg(int(note->paintsOwnAlpha())).arg(probe.x()).arg(probe.y())
            .arg(strip.red()).arg(strip.green()).arg(strip.blue()).arg(note->AlphaBlendValue()));
    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    return QApplication::exec();
}

QByteArray noteRule()
{
    QFile rule(QStringLiteral(PURLNOTE_SOURCE_DIR "/docs/sway-notes.conf"));
    return rule.open(QIODevice::ReadOnly) ? rule.readAll() : QByteArray();
}

bool near(int value, int expected)
{
    return qAbs(value - expected) <= ColourTolerance;
}

// One run of the child in the session.
class Client
{
public:
    Client(const SwaySession &session, const QString &program, const QString &platform)
        : m_process(session.startAsUser(program, {QLatin1String(ClientArgument)}, session.environment(platform)))
    {
    }

    ~Client()
    {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(SwaySession::WaitMs)) {
            m_process->kill();
            m_process->waitForFinished(SwaySession::WaitMs);
        }
    }

    // The next line it said that begins with `word`, split at blanks.
    QStringList waitForLine(const QString &word)
    {
        std::optional<QStringList> line;
        SwaySession::waitFor([&] {
            m_process->waitForReadyRead(50);
            m_said += m_process->readAllStandardOutput();
            line = lineOf(word);
            return line || m_process->state() != QProcess::Running;
        });
        return line.value_or(QStringList());
    }

    // What went wrong, for a failing test's message.
    QString errors()
    {
        return QStringLiteral("the program %1 (status %2): %3")
            .arg(m_process->state() == QProcess::Running ? QStringLiteral("runs") : QStringLiteral("ended"))
            .arg(m_process->exitCode())
            .arg(QString::fromLocal8Bit(m_process->readAllStandardError().right(3000)) + m_process->errorString());
    }

private:
    std::optional<QStringList> lineOf(const QString &word)
    {
        const QList<QByteArray> lines = m_said.split('\n');
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QStringList parts = QString::fromLocal8Bit(lines[i]).split(QLatin1Char(' '));
            if (parts.first() == word) {
                m_said = lines.mid(i + 1).join('\n');
                return parts;
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<QProcess> m_process;
    QByteArray m_said;
};

} // namespace

class TestCompositor : public QObject
{
    Q_OBJECT

    std::unique_ptr<SwaySession> m_sway;
    QString m_client;

    // The note's window in sway's tree, by the name the rule knows it by.
    std::optional<QJsonObject> noteNode() const
    {
        const QString name = QString::fromLatin1(TfrmMemo::Identity().name());
        return SwaySession::findNode(m_sway->tree(), [&](const QJsonObject &node) {
            const QJsonObject x11 = node.value(QLatin1String("window_properties")).toObject();
            return node.value(QLatin1String("app_id")).toString() == name || x11.value(QLatin1String("instance")).toString() == name;
        });
    }

private slots:
    void initTestCase()
    {
        const QByteArray rule = noteRule();
        QVERIFY2(!rule.isEmpty(), "docs/sway-notes.conf is missing");
        m_sway = std::make_unique<SwaySession>(rule);
        if (!m_sway->skipReason().isEmpty())
            QSKIP(qPrintable(m_sway->skipReason()));
        QVERIFY2(m_sway->isRunning(), qPrintable(m_sway->error()));
        // The session's user cannot reach the build folder everywhere: the child runs from a copy.
        const QString bin = m_sway->folder() + QStringLiteral("/tmp/bin");
        QVERIFY(QDir().mkpath(bin));
        m_client = bin + QStringLiteral("/tst_compositor");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), m_client));
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            QVERIFY(chown(QFile::encodeName(bin).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
        }
    }

    void cleanupTestCase() { m_sway.reset(); }

    void note_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("XWayland") << QStringLiteral("xcb");
        QTest::newRow("Wayland") << QStringLiteral("wayland");
    }

    // The note comes up where the documented rule puts it (floating on every workspace, in the
    // top-right corner below the bar, without the focus) and mixes its colours with what lies
    // below it by its intensity.
    void note()
    {
        QFETCH(QString, platform);
        if (platform == QLatin1String("wayland")
            && !QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so")))
            QSKIP("Qt's Wayland platform is not installed (qt6-wayland, scripts/deps.sh test)");
        Client client(*m_sway, m_client, platform);
        const QStringList said = client.waitForLine(QStringLiteral("note"));
        QVERIFY2(said.size() == 8, qPrintable(client.errors()));
        QCOMPARE(said[1], QStringLiteral("1")); // sway composites: the note paints its alpha
        const QPoint probe(said[2].toInt(), said[3].toInt());
        const QColor strip(said[4].toInt(), said[5].toInt(), said[6].toInt());
        QCOMPARE(said[7].toInt(), NoteIntensity);

        const QRect workspace = m_sway->workspaceArea();
        QVERIFY(workspace.top() > 0); // below the bar
        std::optional<QJsonObject> node;
        QRect frame;
        const bool placed = SwaySession::waitFor([&] {
            node = noteNode();
            // Sway's rectangle leaves the title bar out.
            frame = node ? SwaySession::rect(node->value(QLatin1String("rect")).toObject())
                               .adjusted(0, -node->value(QLatin1String("deco_rect")).toObject().value(QLatin1String("height")).toInt(), 0, 0)
                         : QRect();
            return frame.top() == workspace.top() && frame.right() == workspace.right();
        });
        QVERIFY2(placed, qPrintable(QStringLiteral("note at %1,%2 %3x%4, workspace %5,%6 %7x%8")
                                        .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                        .arg(workspace.x()).arg(workspace.y()).arg(workspace.width()).arg(workspace.height())));
        QCOMPARE(node->value(QLatin1String("type")).toString(), QStringLiteral("floating_con"));
        QVERIFY(node->value(QLatin1String("sticky")).toBool());
        QVERIFY(!node->value(QLatin1String("focused")).toBool());
        const std::optional<QJsonObject> browser = SwaySession::findNode(m_sway->tree(), [](const QJsonObject &node) {
            return node.value(QLatin1String("name")).toString() == QLatin1String("browser");
        });
        QVERIFY(browser);
        QVERIFY(browser->value(QLatin1String("focused")).toBool());

        const QRect content = SwaySession::rect(node->value(QLatin1String("window_rect")).toObject())
                                  .translated(SwaySession::rect(node->value(QLatin1String("rect")).toObject()).topLeft());
        const QPoint onScreen = content.topLeft() + probe;
        QImage screen;
        const QColor ground = QColor::fromString(QLatin1String(Background));
        const double alpha = NoteIntensity / 255.0;
        auto mixed = [&](int note, int below) { return int(alpha * note + (1 - alpha) * below + 0.5); };
        QColor seen;
        // Until the note has drawn itself.
        const bool blended = SwaySession::waitFor([&] {
            screen = m_sway->screenshot();
            if (screen.isNull())
                return false;
            seen = screen.pixelColor(onScreen);
            return near(seen.red(), mixed(strip.red(), ground.red())) && near(seen.green(), mixed(strip.green(), ground.green()))
                && near(seen.blue(), mixed(strip.blue(), ground.blue()));
        });
        QVERIFY2(!screen.isNull(), "grim took no screenshot");
        QVERIFY2(blended, qPrintable(QStringLiteral("at %1,%2 the screen shows %3 for the strip's %4 over %5")
                                         .arg(onScreen.x()).arg(onScreen.y()).arg(seen.name(), strip.name(), ground.name())));
    }

    // swaybar draws no menus: a click on the tray icon calls the item's ContextMenu (the
    // session has no pointer to click with, so the test makes the call as swaybar does), and
    // the program's own tray menu opens.
    void trayMenuOnContextMenuRequest()
    {
        Client client(*m_sway, m_client, QStringLiteral("xcb"));
        QVERIFY2(client.waitForLine(QStringLiteral("note")).size() == 8, qPrintable(client.errors()));
        QString item;
        SwaySession::waitFor([&] {
            const QByteArray items = m_sway->run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"),
                QStringLiteral("--dest"), QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("--object-path"),
                QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("RegisteredStatusNotifierItems")}).value_or(QByteArray());
            const QRegularExpressionMatch service = QRegularExpression(QStringLiteral("'(:[0-9.]+)/StatusNotifierItem'")).match(QString::fromLatin1(items));
            item = service.captured(1);
            return !item.isEmpty();
        });
        QVERIFY2(!item.isEmpty(), "the tray icon never reached swaybar's tray");
        const QPoint click(SwaySession::Width - 12, 11); // where swaybar shows the tray
        QVERIFY(m_sway->run(QStringLiteral("gdbus"), {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), item,
            QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"), QStringLiteral("--method"),
            QStringLiteral("org.kde.StatusNotifierItem.ContextMenu"), QString::number(click.x()), QString::number(click.y())}));

        const QStringList said = client.waitForLine(QStringLiteral("menu"));
        QVERIFY2(said.size() == 5, qPrintable(client.errors()));
        const QRect menu(said[1].toInt(), said[2].toInt(), said[3].toInt(), said[4].toInt());
        // On the screen: the items' column shows their colour for most of its height.
        const QColor items = TrayPopupMenu::itemColour();
        int matching = 0;
        SwaySession::waitFor([&] {
            const QImage screen = m_sway->screenshot();
            matching = 0;
            for (int y = menu.top(); y <= menu.bottom(); ++y) {
                const QColor seen = screen.pixelColor(menu.left() + TrayPopupMenu::ItemIndent + 3, y);
                matching += near(seen.red(), items.red()) && near(seen.green(), items.green()) && near(seen.blue(), items.blue());
            }
            return matching > menu.height() / 2;
        });
        QVERIFY2(matching > menu.height() / 2, qPrintable(QStringLiteral("%1 of the menu's %2 rows show its items' colour").arg(matching).arg(menu.height())));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ClientArgument) == 0)
        return runClient(argc, argv);
    QApplication app(argc, argv);
    TestCompositor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_compositor.moc"
