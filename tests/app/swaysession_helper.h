#pragma once

#include "DesktopSession.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>

// A real Wayland compositor for tests: headless sway (1280x800, XWayland, swaybar with a tray)
// with its own session bus, in a folder of its own. Sway refuses to run as root, so under root
// the session and every program started in it run as the user "nobody". Sway's own tools read
// what it shows: swaymsg the window tree, grim the screen's pixels.
class SwaySession
{
public:
    static constexpr int Width = 1280;
    static constexpr int Height = 800;
    static constexpr int WaitMs = 15000;

    // `config`: lines added to the session's sway configuration. A missing program, or a sway
    // that does not come up, makes skipReason() say why; a session that came up but does not
    // work as it should makes error() say what.
    explicit SwaySession(const QByteArray &config)
    {
        for (const char *tool : {"sway", "swaymsg", "swaybar", "Xwayland", "grim", "dbus-daemon", "gdbus", "setpriv"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                m_skipReason = QStringLiteral("%1 is not installed (scripts/deps.sh test)").arg(QLatin1String(tool));
                return;
            }
        }
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (!nobody) {
                m_skipReason = QStringLiteral("sway does not run as root, and there is no user \"nobody\" to run it as");
                return;
            }
            m_uid = nobody->pw_uid;
            m_gid = nobody->pw_gid;
        }
        if (!m_dir.isValid() || !start(config))
            stop();
    }

    ~SwaySession() { stop(); }

    SwaySession(const SwaySession &) = delete;
    SwaySession &operator=(const SwaySession &) = delete;

    bool isRunning() const { return m_skipReason.isEmpty() && m_error.isEmpty() && m_sway; }
    QString skipReason() const { return m_skipReason; }
    QString error() const { return m_error; }
    // A folder the session's user may write, for the programs run in it.
    QString folder() const { return m_dir.path(); }
    QString xDisplay() const { return m_xDisplay; }

    // The environment of a program in the session, Qt on XWayland (xcb) or on Wayland.
    QProcessEnvironment environment(const QString &qtPlatform) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("TMPDIR"), m_dir.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_waylandDisplay);
        env.insert(QStringLiteral("SWAYSOCK"), m_swaySocket);
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), qtPlatform);
        if (m_xDisplay.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), m_xDisplay);
        env.remove(QStringLiteral("XAUTHORITY"));
        return env;
    }

    // Starts a program as the session's user, in the session; with a log file, what it says
    // goes there.
    std::unique_ptr<QProcess> startAsUser(const QString &program, const QStringList &arguments,
                                          const QProcessEnvironment &env, const QString &log = QString()) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        if (!log.isEmpty()) {
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->setStandardOutputFile(log);
        }
        process->setWorkingDirectory(m_dir.path());
        const auto [command, args] = asUser(program, arguments);
        process->start(command, args);
        process->waitForStarted(WaitMs);
        return process;
    }

    // Runs a program as the session's user to its end: what it printed, nothing when it failed.
    std::optional<QByteArray> run(const QString &program, const QStringList &arguments) const
    {
        const std::unique_ptr<QProcess> process = startAsUser(program, arguments, environment(QStringLiteral("xcb")));
        if (!process->waitForFinished(WaitMs) || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            process->kill();
            process->waitForFinished(WaitMs);
            return std::nullopt;
        }
        return process->readAllStandardOutput();
    }

    // The window tree as sway has it.
    QJsonObject tree() const
    {
        return QJsonDocument::fromJson(run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}).value_or(QByteArray()))
            .object();
    }

    // The first node of the tree the test accepts, depth first, floating nodes included.
    static std::optional<QJsonObject> findNode(const QJsonObject &node, const std::function<bool(const QJsonObject &)> &accept)
    {
        if (accept(node))
            return node;
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
                if (std::optional<QJsonObject> found = findNode(child.toObject(), accept))
                    return found;
            }
        }
        return std::nullopt;
    }

    // The workspace's area: the output less the bar.
    QRect workspaceArea() const
    {
        const std::optional<QJsonObject> workspace = findNode(tree(), [](const QJsonObject &node) {
            // Not the scratchpad's.
            return node.value(QLatin1String("type")).toString() == QLatin1String("workspace")
                && !node.value(QLatin1String("name")).toString().startsWith(QLatin1String("__"));
        });
        return workspace ? rect(workspace->value(QLatin1String("rect")).toObject()) : QRect();
    }

    static QRect rect(const QJsonObject &r)
    {
        return QRect(r.value(QLatin1String("x")).toInt(), r.value(QLatin1String("y")).toInt(),
                     r.value(QLatin1String("width")).toInt(), r.value(QLatin1String("height")).toInt());
    }

    // What the screen shows.
    QImage screenshot() const
    {
        const QString file = m_dir.filePath(QStringLiteral("tmp/screen.png"));
        QFile::remove(file);
        if (!run(QStringLiteral("grim"), {file}))
            return {};
        return QImage(file);
    }

    // A sway command, as a key binding would run it.
    bool command(const QString &text) const
    {
        const std::optional<QByteArray> reply = run(QStringLiteral("swaymsg"), {text});
        return reply && !reply->contains("\"success\": false");
    }

    template<typename Condition>
    static bool waitFor(Condition condition, int timeoutMs = WaitMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(50);
        }
        return true;
    }

private:
    QString runtimeDir() const { return m_dir.filePath(QStringLiteral("rt")); }
    QString busAddress() const { return QStringLiteral("unix:path=") + runtimeDir() + QStringLiteral("/bus"); }

    std::pair<QString, QStringList> asUser(const QString &program, const QStringList &arguments) const
    {
        if (!m_uid)
            return {program, arguments};
        QStringList args{QStringLiteral("--reuid=%1").arg(*m_uid), QStringLiteral("--regid=%1").arg(m_gid),
                         QStringLiteral("--clear-groups"), program};
        return {QStringLiteral("setpriv"), args + arguments};
    }

    bool fail(const QString &error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }

    bool makeFolder(const QString &name, QFile::Permissions permissions)
    {
        const QString path = m_dir.filePath(name);
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, permissions))
            return fail(QStringLiteral("cannot make %1").arg(path));
        return !m_uid || chown(QFile::encodeName(path).constData(), *m_uid, m_gid) == 0 || fail(QStringLiteral("cannot hand %1 over").arg(path));
    }

    bool start(const QByteArray &extraConfig)
    {
        constexpr auto Private = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        constexpr auto Open = Private | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        if (!QFile::setPermissions(m_dir.path(), Open) || !makeFolder(QStringLiteral("rt"), Private)
            || !makeFolder(QStringLiteral("home"), Private) || !makeFolder(QStringLiteral("tmp"), Private))
            return fail(QStringLiteral("cannot prepare %1").arg(m_dir.path()));
        const QString configFile = m_dir.filePath(QStringLiteral("config"));
        QFile config(configFile);
        if (!config.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("cannot write %1").arg(configFile));
        config.write("output HEADLESS-1 resolution 1280x800 position 0 0\n"
                     "xwayland enable\n"
                     "focus_follows_mouse no\n"
                     "bar {\n    position top\n    status_command echo sway\n    tray_output *\n}\n");
        config.write(extraConfig);
        config.close();

        m_bus = startAsUser(QStringLiteral("dbus-daemon"),
                            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=") + busAddress()},
                            environment(QStringLiteral("xcb")));
        if (!waitFor([this] { return QFile::exists(runtimeDir() + QStringLiteral("/bus")); }))
            return fail(QStringLiteral("the session bus did not start"));

        QProcessEnvironment env = environment(QStringLiteral("xcb"));
        for (const char *name : {"WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        const QString log = m_dir.filePath(QStringLiteral("sway.log"));
        m_sway = startAsUser(QStringLiteral("sway"), {QStringLiteral("-c"), configFile}, env, log);
        const bool up = waitFor([this] {
            const QDir rt(runtimeDir());
            const QStringList wayland = rt.entryList({QStringLiteral("wayland-*")}, QDir::System);
            const QStringList ipc = rt.entryList({QStringLiteral("sway-ipc.*")}, QDir::System);
            for (const QString &name : wayland) {
                if (!name.endsWith(QLatin1String(".lock")))
                    m_waylandDisplay = name;
            }
            if (!ipc.isEmpty())
                m_swaySocket = rt.filePath(ipc.first());
            return (!m_waylandDisplay.isEmpty() && !m_swaySocket.isEmpty()) || m_sway->waitForFinished(0);
        });
        // Some machines cannot run a compositor at all (no shared memory, a sandbox): the tests
        // skip there, with sway's own words.
        if (!up || m_sway->state() != QProcess::Running) {
            QFile said(log);
            m_skipReason = QStringLiteral("sway cannot run here: %1")
                               .arg(said.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(said.readAll().right(2000)) : QString());
            return false;
        }

        // Sway hands its X display to the programs it starts.
        const QString displayFile = m_dir.filePath(QStringLiteral("tmp/display"));
        command(QStringLiteral("exec echo $DISPLAY > ") + displayFile);
        waitFor([&] { return QFile(displayFile).size() > 0; });
        QFile display(displayFile);
        if (display.open(QIODevice::ReadOnly))
            m_xDisplay = QString::fromLocal8Bit(display.readAll().trimmed());

        // The bar's tray is there once it watches for tray items on the bus.
        const bool tray = waitFor([this] {
            const std::optional<QByteArray> names = run(QStringLiteral("gdbus"),
                {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"),
                 QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                 QStringLiteral("org.freedesktop.DBus.ListNames")});
            return names && names->contains("org.kde.StatusNotifierHost");
        });
        return tray || fail(QStringLiteral("swaybar's tray did not come up"));
    }

    void stop()
    {
        DesktopSession::stopProcess(m_sway);
        DesktopSession::stopProcess(m_bus);
    }

    QTemporaryDir m_dir;
    QString m_skipReason;
    QString m_error;
    std::optional<uid_t> m_uid;
    gid_t m_gid = 0;
    QString m_waylandDisplay;
    QString m_swaySocket;
    QString m_xDisplay;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_sway;
};
