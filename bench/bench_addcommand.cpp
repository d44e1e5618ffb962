// `purlnote --add URL` into a running copy, timed as the user waits for it: from starting the
// command to the link editor being mapped in the running copy, beside a second plain start of
// the program in the same run (which only asks the running copy to come forward and ends).
// On an X server of its own (Xvfb with openbox), with 0 and 10 000 links. The editor is seen
// from outside, by the window manager's client list growing by the link manager and the editor
// (`xprop -spy`, which reports each change as it happens), and answered with Escape.

#include "BenchSupport.h"
#include "DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using BenchSupport::median;

constexpr int Runs = 20;
constexpr int LinkCounts[] = {0, 10000};
constexpr int WaitMs = 30000;
constexpr double Goal = 1.5;
// The link manager and the editor come up for a request.
constexpr int WindowsPerRequest = 2;

// The desktop's environment, with the program's own folders under `root`.
QProcessEnvironment programEnvironment(const DesktopSession &desktop, const QString &root)
{
    QProcessEnvironment env = desktop.environment();
    for (const char *folder : {"runtime", "dde", "config"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(folder);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), root + QStringLiteral("/dde"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    return env;
}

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

std::optional<Figures> measure(const DesktopSession &desktop, const QProcessEnvironment &env, const QString &folder)
{
    QProcess running;
    running.setProcessEnvironment(env);
    running.setWorkingDirectory(folder);
    running.start(QStringLiteral(PURLNOTE_EXE), {});
    ClientList clients(env);
    // The running copy's main window.
    if (!clients.waitFor(1))
        return std::nullopt;

    std::vector<double> adds;
    std::vector<double> starts;
    for (int i = 0; i < Runs; ++i) {
        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(folder);
        QElapsedTimer clock;
        clock.start();
        second.start(QStringLiteral(PURLNOTE_EXE), {});
        if (!second.waitForFinished(WaitMs) || second.exitCode() != 0)
            return std::nullopt;
        starts.push_back(double(clock.nsecsElapsed()) / 1e6);

        QProcess add;
        add.setProcessEnvironment(env);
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
        if (desktop.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), editor}).value_or("").trimmed()
            != "Edit Link") {
            std::printf("the last window to come up is not the link editor\n");
            return std::nullopt;
        }
        if (!desktop.run(QStringLiteral("xdotool"),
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
    const DesktopSession desktop(DesktopSession::Panel::None, {"xdotool"});
    if (!desktop.isRunning()) {
        std::printf("no desktop: %s\n", qPrintable(desktop.skipReason() + desktop.error()));
        return 1;
    }
    QTemporaryDir root;
    const QProcessEnvironment env = programEnvironment(desktop, root.path());
    std::printf("purlnote --add into a running copy: command to link editor mapped, beside a second\n"
                "plain start of the program (%d runs each, medians, ms)\n", Runs);
    std::printf("  %9s %9s %13s %9s\n", "links", "--add", "second start", "ratio");
    for (int links : LinkCounts) {
        const QString folder = BenchSupport::filledFolder(root, links);
        if (folder.isEmpty())
            return 1;
        const std::optional<Figures> f = measure(desktop, env, folder);
        if (!f) {
            std::printf("  %9d   failed\n", links);
            return 1;
        }
        std::printf("  %9d %9.1f %13.1f %9.2f\n", links, f->add, f->secondStart, f->add / f->secondStart);
    }
    std::printf("  goal: --add within %.1fx the second start\n", Goal);
    return 0;
}
