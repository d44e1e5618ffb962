#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

// A real desktop for tests of real windows: an X server of its own (Xvfb on a free display),
// the openbox window manager and a tint2 panel along the top with a tray and a task bar. The
// test process connects to it as the program would (DESKTOP_TEST_MAIN), and reads what the
// window manager and the panel see through X properties (xprop, xwininfo) and the screen's
// pixels (import). When Xvfb, openbox or tint2 is missing, skipReason() names it and the tests
// skip; the application then runs offscreen.
class DesktopSession
{
public:
    static constexpr int PanelHeight = 30;
    static constexpr int WaitMs = 10000;

    DesktopSession()
    {
        for (const char *tool : {"Xvfb", "openbox", "tint2", "xprop", "xwininfo", "import"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                m_skipReason = QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(QLatin1String(tool));
                return;
            }
        }
        if (!startServer() || !startWindowManager() || !startPanel())
            stop();
    }

    ~DesktopSession() { stop(); }

    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    bool isRunning() const { return !m_display.isEmpty() && m_skipReason.isEmpty() && m_error.isEmpty(); }
    // Set when a tool is missing: the tests skip with it.
    QString skipReason() const { return m_skipReason; }
    // Set when the desktop did not come up although its tools are there: the tests fail with it.
    QString error() const { return m_error; }
    QString display() const { return m_display; }

    // Points this process's application at the desktop; call before it is created.
    void useForApplication() const
    {
        if (isRunning()) {
            qputenv("DISPLAY", m_display.toLatin1());
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        qunsetenv("WAYLAND_DISPLAY");
    }

    // Takes the panel (and with it the tray and the task bar) away, or brings it back.
    void stopPanel() { stopProcess(m_panel); }
    bool startPanel()
    {
        const QString config = m_dir.filePath(QStringLiteral("tint2rc"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write %1").arg(config));
        file.write(QByteArray("panel_items = TS\n"
                              "panel_size = 100% ") + QByteArray::number(PanelHeight) + "\n"
                   "panel_position = top center horizontal\n"
                   "strut_policy = follow_size\n"
                   "systray_icon_size = 24\n"
                   "systray_padding = 0 3 2\n");
        file.close();
        m_panel = start(QStringLiteral("tint2"), {QStringLiteral("-c"), config});
        // The panel is there once the work area has moved off it.
        const bool up = waitFor([this] { return workArea().top() == PanelHeight; });
        return up || fail(QStringLiteral("tint2 reserved no room on %1: %2").arg(m_display, xprop({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")})));
    }

    // The window manager's work area (the screen less the panels), as it tells the task bars.
    QRect workArea() const
    {
        const std::vector<int> values = numbers(xprop({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}));
        return values.size() >= 4 ? QRect(values[0], values[1], values[2], values[3]) : QRect();
    }

    // A property of a window as xprop prints it ("NAME(TYPE) = values"), empty when unset.
    QString property(WId window, const QString &name) const
    {
        const QString text = xprop({QStringLiteral("-id"), QString::number(window), name}).trimmed();
        return text.contains(QLatin1String("not found")) || text.contains(QLatin1String("no such atom")) ? QString() : text;
    }

    // The window's place on the screen with the frame the window manager drew around it
    // (_NET_FRAME_EXTENTS: left, right, top, bottom), as the user sees it.
    QRect frameRect(WId window) const
    {
        const QRect client = clientRect(window);
        const std::vector<int> extents = numbers(property(window, QStringLiteral("_NET_FRAME_EXTENTS")));
        if (!client.isValid() || extents.size() != 4)
            return {};
        return client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    }

    // The window's own area on the screen, as the X server has it.
    QRect clientRect(WId window) const
    {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
        auto field = [&info](const char *name) {
            const QRegularExpression pattern(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
            const QRegularExpressionMatch match = pattern.match(info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const auto x = field("Absolute upper-left X");
        const auto y = field("Absolute upper-left Y");
        const auto width = field("Width");
        const auto height = field("Height");
        if (!x || !y || !width || !height)
            return {};
        return QRect(*x, *y, *width, *height);
    }

    // What the screen shows in a rectangle, read from the X server by another program.
    QImage grabScreen(const QRect &area) const
    {
        const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
        QProcess import;
        import.setProcessEnvironment(environment());
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), crop,
                                               QStringLiteral("png:-")});
        import.waitForFinished(WaitMs);
        return QImage::fromData(import.readAllStandardOutput(), "PNG");
    }

    // Runs one of the X tools against this desktop and returns what it printed.
    QString run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(WaitMs);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    QString xprop(const QStringList &arguments) const { return run(QStringLiteral("xprop"), arguments); }

    // Waits, handling the test's own events, until the condition holds.
    template<typename Condition>
    static bool waitFor(Condition condition, int timeoutMs = WaitMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return true;
    }

private:
    bool fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    std::unique_ptr<QProcess> start(const QString &program, const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        // Their chatter is no part of the test's output.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, arguments);
        if (!process->waitForStarted(WaitMs))
            fail(QStringLiteral("%1 did not start: %2").arg(program, process->errorString()));
        return process;
    }

    // Xvfb picks a free display itself and says which on the descriptor it is given.
    bool startServer()
    {
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::SeparateChannels);
        m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
        QByteArray said;
        const QDeadlineTimer deadline(WaitMs);
        while (!said.contains('\n') && !deadline.hasExpired() && m_server->state() != QProcess::NotRunning) {
            m_server->waitForReadyRead(100);
            said += m_server->readAllStandardOutput();
        }
        if (!said.contains('\n'))
            return fail(QStringLiteral("Xvfb gave no display: %1").arg(QString::fromLocal8Bit(m_server->readAllStandardError())));
        m_display = QLatin1Char(':') + QString::fromLatin1(said.trimmed());
        return true;
    }

    bool startWindowManager()
    {
        m_windowManager = start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        const bool up = waitFor([this] {
            return xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).contains(QLatin1String("window id"));
        });
        return up || fail(QStringLiteral("openbox did not come up on %1").arg(m_display));
    }

    static std::vector<int> numbers(const QString &text)
    {
        std::vector<int> values;
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            return values;
        for (const QString &part : text.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int value = part.trimmed().toInt(&ok);
            if (ok)
                values.push_back(value);
        }
        return values;
    }

    static void stopProcess(std::unique_ptr<QProcess> &process)
    {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(WaitMs)) {
            process->kill();
            process->waitForFinished(WaitMs);
        }
        process.reset();
    }

    void stop()
    {
        stopProcess(m_panel);
        stopProcess(m_windowManager);
        stopProcess(m_server);
    }

    QTemporaryDir m_dir;
    QString m_skipReason;
    QString m_error;
    QString m_display;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_panel;
};

// A test program whose application runs on a DesktopSession started before it; the test class
// is constructed with the session.
#define DESKTOP_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char **argv)                                                                                     \
    {                                                                                                                   \
        DesktopSession desktop;                                                                                         \
        desktop.useForApplication();                                                                                    \
        QApplication app(argc, argv);                                                                                   \
        TestClass test(desktop);                                                                                        \
        return QTest::qExec(&test, argc, argv);                                                                         \
    }

// Skips a test when the desktop's tools are missing, and fails it when they are there but the
// desktop did not come up.
#define REQUIRE_DESKTOP(desktop)                                                                                        \
    do {                                                                                                                \
        if (!(desktop).skipReason().isEmpty())                                                                          \
            QSKIP(qPrintable((desktop).skipReason()));                                                                  \
        QVERIFY2((desktop).isRunning(), qPrintable((desktop).error()));                                                 \
    } while (false)
