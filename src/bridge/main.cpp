#include "bridge/BridgeCommandLine.h"
#include "bridge/BridgeHost.h"
#include "bridge/HostManifest.h"
#include "bridge/NativeChannelWriter.h"
#include "platform/UnixSignalWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

int report(const HostManifest::Outcome &outcome)
{
    for (const QString &line : outcome.lines)
        std::printf("%s\n", qUtf8Printable(line));
    return outcome.ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The browser's channel must stay clean before Qt or anything else can print to it.
    const int channelFd = NativeChannelWriter::takeStdout();
    // A browser that has gone must not kill us with SIGPIPE before the socket is removed.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const BridgeCommandLine command = BridgeCommandLine::parse(arguments);
    const QString program = QFileInfo(app.applicationFilePath()).fileName();

    // For the user's commands stdout is a terminal again.
    if (command.mode != BridgeCommandLine::Mode::Serve && channelFd >= 0) {
        ::dup2(channelFd, STDOUT_FILENO);
        ::close(channelFd);
    }

    switch (command.mode) {
    case BridgeCommandLine::Mode::Help:
        std::printf("%s", qUtf8Printable(BridgeCommandLine::helpText(program)));
        return 0;
    case BridgeCommandLine::Mode::Install:
        return report(HostManifest::install(QDir::homePath(), app.applicationFilePath()));
    case BridgeCommandLine::Mode::Uninstall:
        return report(HostManifest::uninstall(QDir::homePath()));
    case BridgeCommandLine::Mode::Invalid:
        std::fprintf(stderr, "%s: %s\n\n%s", qUtf8Printable(program), qUtf8Printable(command.problem),
                     qUtf8Printable(BridgeCommandLine::helpText(program)));
        return 2;
    case BridgeCommandLine::Mode::Serve:
        break;
    }

    BridgeHost host(command.service, STDIN_FILENO, std::make_unique<NativeChannelWriter>(channelFd));
    UnixSignalWatcher unixSignals;
    QObject::connect(&unixSignals, &UnixSignalWatcher::terminationRequested, &host, &BridgeHost::shutdown);
    QObject::connect(&host, &BridgeHost::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    host.start();
    return app.exec();
}
