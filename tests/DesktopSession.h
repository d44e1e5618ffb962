#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <qwindowdefs.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// A real desktop for tests (and benchmarks) of real windows: an X server of its own (Xvfb on a
// free display) and the openbox window manager, so windows get frames, focus and the window
// manager's keys as on a user's desktop; on request a tint2 panel along the top with a tray and
// a task bar, which can be taken away and brought back. A test process connects to it as the
// program would (DESKTOP_TEST_MAIN), or starts programs on it (environment()), and reads what the
// window manager and the panel see through X properties (xprop, xwininfo) and the screen's
// pixels (import). When a tool it needs is missing, skipReason() names it and the tests skip;
// the application then runs offscreen.
class DesktopSession
{
public:
    // Ends a process it started: asked first, killed when it does not go.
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

    enum class Panel { None, Tint2 };

    static constexpr int PanelHeight = 30;
    static constexpr int WaitMs = 10000;

    // `tools`: the X programs the test itself runs (xdotool, xwininfo, import), beyond those the
    // desktop needs to start.
    explicit DesktopSession(Panel panel = Panel::None, std::initializer_list<const char *> tools = {})
    {
        std::vector<const char *> needed{"Xvfb", "openbox", "xprop"};
        if (panel == Panel::Tint2)
            needed.push_back("tint2");
        needed.insert(needed.end(), tools);
        for (const char *tool : needed) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                m_skipReason = QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(QLatin1String(tool));
                return;
            }
        }
        if (!startServer() || !startWindowManager() || (panel == Panel::Tint2 && !startPanel()))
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

    // The environment of a program run on this desktop (an X tool, or a Qt program, which the
    // tests' offscreen platform would otherwise keep off it).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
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

    // The frame the window manager drew around the window (_NET_FRAME_EXTENTS), none before it
    // has framed it.
    std::optional<QMargins> frameExtents(WId window) const
    {
        const std::vector<int> extents = numbers(property(window, QStringLiteral("_NET_FRAME_EXTENTS")));
        if (extents.size() != 4)
            return std::nullopt;
        // The property's order is left, right, top, bottom.
        return QMargins(extents[0], extents[2], extents[1], extents[3]);
    }

    // The window's place on the screen with its frame, as the user sees it.
    QRect frameRect(WId window) const
    {
        const QRect client = clientRect(window);
        const std::optional<QMargins> frame = frameExtents(window);
        if (!client.isValid() || !frame)
            return {};
        return client.marginsAdded(*frame);
    }

    // The window's own area on the screen, as the X server has it.
    QRect clientRect(WId window) const
    {
        const QString info = QString::fromLocal8Bit(
            run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}).value_or(QByteArray()));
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
        const std::optional<QByteArray> png = run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                                             QStringLiteral("-crop"), crop, QStringLiteral("png:-")});
        return png ? QImage::fromData(*png, "PNG") : QImage();
    }

    // Runs one of the X tools (xdotool, xprop, ...) against this desktop to its end: what it
    // printed, or nothing when it failed or hung.
    std::optional<QByteArray> run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        if (!process.waitForFinished(WaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            process.kill();
            process.waitForFinished(WaitMs);
            return std::nullopt;
        }
        return process.readAllStandardOutput();
    }

    QString xprop(const QStringList &arguments) const
    {
        return QString::fromLocal8Bit(run(QStringLiteral("xprop"), arguments).value_or(QByteArray()));
    }

    // Waits, handling the caller's own events, until the condition holds.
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

    // Xvfb picks a free display itself and says which on the descriptor it is given, once it
    // takes connections.
    bool startServer()
    {
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::SeparateChannels);
        m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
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

    // Openbox manages windows once it has announced itself on the root window, and takes
    // activation requests (xdotool windowactivate) once it has also named the current desktop.
    bool startWindowManager()
    {
        m_windowManager = start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        const bool up = waitFor([this] {
            const QString root = xprop({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                        QStringLiteral("_NET_CURRENT_DESKTOP")});
            return root.contains(QLatin1String("window id")) && root.contains(QLatin1String("_NET_CURRENT_DESKTOP(CARDINAL) ="));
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
// is constructed with the session. The arguments after the class are the session's.
#define DESKTOP_TEST_MAIN(TestClass, ...)                                                                               \
    int main(int argc, char **argv)                                                                                     \
    {                                                                                                                   \
        DesktopSession desktop{__VA_ARGS__};                                                                            \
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
