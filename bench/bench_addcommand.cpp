// `purlnote --add URL` into a running copy, timed as the user waits for it: from starting the
// command to the link editor being mapped in the running copy, beside a second plain start of
// the program in the same run (which only asks the running copy to come forward and ends).
// On an X server of its own (Xvfb with openbox), with 0 and 10 000 links. The editor is seen
// from outside, by the window manager's client list growing by the link manager and the editor
// (`xprop -spy`, which reports each change as it happens), and answered with Escape.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int Runs = 20;
constexpr int LinkCounts[] = {0, 10000};
constexpr int WaitMs = 30000;
constexpr double Goal = 1.5;
// The link manager and the editor come up for a request.
constexpr int WindowsPerRequest = 2;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Session
{
public:
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    bool start(const QString &root)
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!m_server.waitForStarted(WaitMs) || !m_server.waitForReadyRead(WaitMs))
            return false;
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(m_server.readLine().trimmed()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        for (const char *folder : {"runtime", "dde", "config"}) {
            const QString path = root + QLatin1Char('/') + QLatin1String(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), root + QStringLiteral("/dde"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        m_windowManager.setProcessEnvironment(env);
        m_windowManager.start(QStringLiteral("openbox"), {});
        for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < WaitMs;) {
            if (!clock.isValid())
                clock.start();
            if (run(QStringLiteral("xdotool"), {QStringLiteral("get_desktop")}))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    ~Session()
    {
        for (QProcess *p : {&m_windowManager, &m_server}) {
            p->terminate();
            if (!p->waitForFinished(WaitMs))
                p->kill();
            p->waitForFinished();
        }
    }

    std::optional<QByteArray> run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForFinished(WaitMs) || process.exitCode() != 0)
            return std::nullopt;
        return process.readAllStandardOutput();
    }

private:
    QProcess m_server;
    QProcess m_windowManager;
};

// The window manager's client list, line by line as it changes.
class ClientList
{
public:
    explicit ClientList(const QProcessEnvironment &env)
    {
        m_spy.setProcessEnvironment(env);
        m_spy.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-spy"),
                                              QStringLiteral("_NET_CLIENT_LIST")});
    }

    ~ClientList()
    {
        m_spy.kill();
        m_spy.waitForFinished();
    }

    // Waits until the list holds `count` windows; their ids, last managed last.
    std::optional<QList<QByteArray>> waitFor(int count)
    {
        while (true) {
            while (m_spy.canReadLine()) {
                const QByteArray line = m_spy.readLine();
                const int hash = line.indexOf('#');
                m_ids = hash < 0 ? QList<QByteArray>{} : line.mid(hash + 1).simplified().split(',');
                for (QByteArray &id : m_ids)
                    id = id.trimmed();
                m_ids.removeAll(QByteArray());
            }
            if (m_ids.size() == count)
                return m_ids;
            if (!m_spy.waitForReadyRead(WaitMs))
                return std::nullopt;
        }
    }

private:
    QProcess m_spy;
    QList<QByteArray> m_ids;
};

struct Figures
{
    double add;
    double secondStart;
};

std::optional<Figures> measure(Session &session, const QString &folder)
{
    QProcess running;
    running.setProcessEnvironment(session.env);
    running.setWorkingDirectory(folder);
    running.start(QStringLiteral(PURLNOTE_EXE), {});
    ClientList clients(session.env);
    // The running copy's main window.
    if (!clients.waitFor(1))
        return std::nullopt;

    std::vector<double> adds;
    std::vector<double> starts;
    for (int i = 0; i < Runs; ++i) {
        QProcess second;
        second.setProcessEnvironment(session.env);
        second.setWorkingDirectory(folder);
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(PURLNOTE_EXE), {});
        if (!second.waitForFinished(WaitMs) || second.exitCode() != 0)
            return std::nullopt;
        starts.push_back(double(clock.nsecsElapsed()) / 1e6);

        QProcess add;
        add.setProcessEnvironment(session.env);
        add.setWorkingDirectory(folder);
        clock.restart();
        add.start(QStringLiteral(PURLNOTE_EXE),
                  {QStringLiteral("--add"), QStringLiteral("http://bench.example/%1").arg(i), QStringLiteral("--title"),
                   QStringLiteral("Bench")});
        const std::optional<QList<QByteArray>> shown = clients.waitFor(1 + WindowsPerRequest);
        if (!shown)
            return std::nullopt;
        adds.push_back(double(clock.nsecsElapsed()) / 1e6);
        add.waitForFinished(WaitMs);
        const QString editor = QString::fromLatin1(shown->last());
        if (session.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), editor}).value_or("").trimmed()
            != "Edit Link") {
            std::printf("the last window to come up is not the link editor\n");
            return std::nullopt;
        }
        if (!session.run(QStringLiteral("xdotool"),
                         {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor, QStringLiteral("key"),
                          QStringLiteral("Escape")})
            || !clients.waitFor(1))
            return std::nullopt;
    }
    running.terminate();
    running.waitForFinished(WaitMs);
    return Figures{median(adds), median(starts)};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            std::printf("needs %s\n", tool);
            return 1;
        }
    }
    QTemporaryDir root;
    Session session;
    if (!session.start(root.path())) {
        std::printf("could not start Xvfb with openbox\n");
        return 1;
    }
    std::printf("purlnote --add into a running copy: command to link editor mapped, beside a second\n"
                "plain start of the program (%d runs each, medians, ms)\n", Runs);
    std::printf("  %9s %9s %13s %9s\n", "links", "--add", "second start", "ratio");
    for (int links : LinkCounts) {
        const QString folder = root.filePath(QStringLiteral("links%1").arg(links));
        QDir().mkpath(folder);
        if (!QDir::setCurrent(folder) || !BenchSupport::fillLinks(links)) {
            std::printf("could not fill %d links\n", links);
            return 1;
        }
        const std::optional<Figures> f = measure(session, folder);
        if (!f) {
            std::printf("  %9d   failed\n", links);
            return 1;
        }
        std::printf("  %9d %9.1f %13.1f %9.2f\n", links, f->add, f->secondStart, f->add / f->secondStart);
    }
    std::printf("  goal: --add within %.1fx the second start\n", Goal);
    return 0;
}
