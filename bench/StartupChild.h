#pragma once

// A start-up timed from outside: the benchmark starts itself again as a child in a data folder
// and times it from QProcess::start to its "shown" line. The child does what main() does up to
// the main window being exposed on the platform (offscreen unless a display is set), reports
// its link count and resident memory, and on "quit" returns from main, freeing the window, the
// table and the cache.

#include "app/MainForm.h"
#include "ui/FormList.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <optional>

namespace StartupChild {

inline constexpr char Flag[] = "--child";
inline constexpr int WaitMs = 60000;

// Whether this process is the child.
inline bool isChild(int argc, char *argv[])
{
    return argc > 1 && std::strcmp(argv[1], Flag) == 0;
}

// The child's main().
inline int run(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    FormList forms;
    TMainForm form;
    form.show();
    while (form.windowHandle() == nullptr || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("shown %d %ld\n", form.LinkCache.count(), BenchSupport::residentKiB());
    std::fflush(stdout);
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;
    return 0;
}

// The children's environment: offscreen without a display, their conversation folder below
// `root`.
inline QProcessEnvironment environment(const QTemporaryDir &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString dde = root.filePath(QStringLiteral("dde"));
    QDir().mkpath(dde);
    QFile::setPermissions(dde, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("PURLNOTE_DDE_DIR"), dde);
    return env;
}

struct Shown
{
    double ms;
    long residentKiB;
};

// Starts a child in `folder` and waits for its window: the time it took, or nothing (said on
// stdout) when the child did not show `links` links. The child then waits for quit().
inline std::optional<Shown> start(QProcess &child, const QProcessEnvironment &env, const QString &folder, int links)
{
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(folder);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(Flag)});
    while (!child.canReadLine() && child.waitForReadyRead(WaitMs)) {
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    const QList<QByteArray> words = child.readLine().trimmed().split(' ');
    if (words.value(0) != "shown" || words.value(1).toInt() != links) {
        std::printf("child failed: %s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    return Shown{ms, words.value(2).toLong()};
}

// Tells the child to end and waits for it.
inline void quit(QProcess &child)
{
    child.write("quit\n");
    child.waitForFinished(WaitMs);
}

} // namespace StartupChild
