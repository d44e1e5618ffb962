#include "bridge/BridgeCommandLine.h"
#include "bridge/BridgeHost.h"
#include "bridge/HostManifest.h"
#include "bridge/NativeChannelWriter.h"
#include "platform/AppError.h"
#include "platform/ConversationFolder.h"
#include "platform/UnixSignalWatcher.h"

#include <QCoreApplication>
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

QList<HostManifest::Location> locations(const BridgeCommandLine &command)
{
    if (command.dataDirs.isEmpty())
        return HostManifest::userLocations(HostManifest::UserDirs::fromEnvironment());
    QList<HostManifest::Location> chosen;
    for (const QString &dir : command.dataDirs)
        chosen << HostManifest::userDataDirLocation(dir);
    return chosen;
}

} // namespace

int main(int argc, char *argv[])
{
    // The browser's channel must stay clean before Qt or anything else can print to it.
    const int channelFd = NativeChannelWriter::takeStdout();
    // A browser that has gone must not kill us with SIGPIPE before the socket is removed.
    std::signal(SIGPIPE, SIG_IGN);
    // The bridge has no windows: Qt's own poll loop wakes for less than glib's.
    qputenv("QT_NO_GLIB", "1");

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
    case BridgeCommandLine::Mode::Version:
        std::printf("%s %s\n", qUtf8Printable(program), PURLNOTE_VERSION);
        return 0;
    case BridgeCommandLine::Mode::Install:
        // A Flatpak wrapper hands on a conversation folder the user chose for both sides.
        return report(HostManifest::install(locations(command), command.all || !command.dataDirs.isEmpty(), app.applicationFilePath(),
                                            ConversationFolder::chosenPath()));
    case BridgeCommandLine::Mode::Uninstall:
        return report(HostManifest::uninstall(locations(command)));
    case BridgeCommandLine::Mode::Invalid:
        std::fprintf(stderr, "%s: %s\n\n%s", qUtf8Printable(program), qUtf8Printable(command.problem),
                     qUtf8Printable(BridgeCommandLine::helpText(program)));
        return 2;
    case BridgeCommandLine::Mode::Serve:
        break;
    }

    // Another user may have taken the fallback folder first; the browser's log must say so.
    try {
        ConversationFolder::path();
    } catch (const AppError &error) {
        std::fprintf(stderr,
                     "%s: cannot use the conversation folder: %s. Purlnote cannot reach this browser until "
                     "XDG_RUNTIME_DIR names a folder that only you can open, or that folder is removed.\n",
                     qUtf8Printable(program), qUtf8Printable(error.message()));
        std::fflush(stderr);
    }

    BridgeHost host(command.service, STDIN_FILENO, std::make_unique<NativeChannelWriter>(channelFd));
    UnixSignalWatcher unixSignals;
    QObject::connect(&unixSignals, &UnixSignalWatcher::terminationRequested, &host, &BridgeHost::shutdown);
    QObject::connect(&host, &BridgeHost::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    host.start();
    return app.exec();
}
