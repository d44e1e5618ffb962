/*
 * Settles which Qt platform plugin the program starts with and turns a failed display start into a
 * readable message. apply() takes one snapshot of the arguments and environment, returns false
 * when nothing names a display or plugin, and otherwise may set QT_QPA_PLATFORM before it installs
 * the message handler. It has to run before the application object is built, because Qt reads the
 * variable then. The handler later takes the program name and display values from that same
 * snapshot.
 */
#include "platform/DisplayPlatform.h"

#include <cstdio>
#include <cstdlib>

namespace DisplayPlatform {

namespace {
constexpr char PlatformVariable[] = "QT_QPA_PLATFORM";
// Qt tries them in order: Wayland still serves when XWayland does not answer after all.
constexpr char X11ThenWayland[] = "xcb;wayland";
// Part of the fatal message Qt gives when no platform plugin could be started.
constexpr char NoPlatformMessage[] = "no Qt platform plugin could be initialized";

bool platformArgument(const QStringList &arguments)
{
    // The first entry is the program's own path, so it is skipped; mid(1) of an empty list is
    // simply empty.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform")
            || argument.startsWith(QLatin1String("-platform=")) || argument.startsWith(QLatin1String("--platform=")))
            return true;
    }
    return false;
}

QString shown(const char *name, const QByteArray &value)
{
    return value.isEmpty() ? QStringLiteral("%1 is not set").arg(QLatin1String(name))
                           : QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(value));
}

QString programName(const Session &session)
{
    const QString path = session.arguments.value(0, QStringLiteral("purlnote"));
    // Without a slash lastIndexOf() gives -1, so mid(0) keeps the whole name; "/usr/bin/purlnote"
    // gives "purlnote".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Set once by apply(), before the application object, for the message handler below.
Session startSession;
QtMessageHandler previousHandler = nullptr;

void reportUnopenedDisplay(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String(NoPlatformMessage))) {
        // The plugin variable is read afresh, since apply() may have set it after the snapshot was
        // taken.
        std::fprintf(stderr, "%s: the display could not be opened (%s, %s, %s).\n", qUtf8Printable(programName(startSession)),
                     qUtf8Printable(shown("DISPLAY", startSession.display)),
                     qUtf8Printable(shown("WAYLAND_DISPLAY", startSession.waylandDisplay)),
                     qUtf8Printable(shown(PlatformVariable, qgetenv(PlatformVariable))));
        // _Exit() skips stdio flushing, exit handlers and static destructors; returning instead
        // would let Qt abort the process after a fatal message.
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

Session current(int argc, char *argv[])
{
    Session session;
    session.waylandDisplay = qgetenv("WAYLAND_DISPLAY");
    session.sessionType = qgetenv("XDG_SESSION_TYPE");
    session.display = qgetenv("DISPLAY");
    session.qpaPlatform = qgetenv(PlatformVariable);
    for (int i = 0; i < argc; ++i)
        session.arguments << QString::fromLocal8Bit(argv[i]);
    return session;
}

// An empty result leaves the choice to Qt. DISPLAY=:0 with WAYLAND_DISPLAY=wayland-0 gives
// "xcb;wayland"; DISPLAY=:0 in an X11 session gives nothing.
QByteArray choose(const Session &session)
{
    if (!session.qpaPlatform.isEmpty() || session.display.isEmpty())
        return {};
    // Qt's own "-platform NAME" option is the user's choice too.
    if (platformArgument(session.arguments))
        return {};
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    return wayland ? QByteArray(X11ThenWayland) : QByteArray();
}

QString missingDisplay(const Session &session)
{
    // An explicitly chosen plugin counts as well, because one such as offscreen needs no display.
    if (!session.display.isEmpty() || !session.waylandDisplay.isEmpty() || !session.qpaPlatform.isEmpty()
        || platformArgument(session.arguments))
        return {};
    return QStringLiteral("no display found: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set. Start "
                          "Purlnote in a desktop session, or set QT_QPA_PLATFORM=offscreen to run it without "
                          "windows.");
}

bool apply(int argc, char *argv[])
{
    startSession = current(argc, argv);
    if (const QString missing = missingDisplay(startSession); !missing.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(programName(startSession)), qUtf8Printable(missing));
        return false;
    }
    const QByteArray plugin = choose(startSession);
    if (!plugin.isEmpty())
        qputenv(PlatformVariable, plugin);
    previousHandler = qInstallMessageHandler(reportUnopenedDisplay);
    return true;
}

} // namespace DisplayPlatform
