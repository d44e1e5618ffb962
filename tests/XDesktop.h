#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QThread>

// A desktop of its own for tests of real windows: a private X server (Xvfb, on a display
// number it picks itself) with a window manager (openbox), so windows get frames, focus and
// the window manager's keys (Alt+F4) as on a user's desktop. Both end with it.
class XDesktop
{
public:
    XDesktop() = default;
    ~XDesktop()
    {
        for (QProcess *process : {&m_windowManager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(TimeoutMs))
                process->kill();
            process->waitForFinished(TimeoutMs);
        }
    }

    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // Starts both; on failure gives what went wrong (scripts/deps.sh test installs the tools).
    QString start()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(TimeoutMs))
            return QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        // It writes its display number once it takes connections.
        QByteArray number;
        const QDeadlineTimer deadline(TimeoutMs);
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        m_windowManager.setProcessEnvironment(environment());
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager.waitForStarted(TimeoutMs))
            return QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
        // It manages windows once it has announced itself on the root window.
        while (!deadline.hasExpired()) {
            if (run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains("window id"))
                return {};
            QThread::msleep(50);
        }
        return QStringLiteral("openbox did not take the display");
    }

    QString display() const { return m_display; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs an X tool (xdotool, xprop) on this display and gives its output.
    QByteArray run(const QString &tool, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(tool, arguments);
        process.waitForFinished(TimeoutMs);
        return process.readAllStandardOutput();
    }

private:
    static constexpr int TimeoutMs = 10000;

    QProcess m_server;
    QProcess m_windowManager;
    QString m_display;
};
