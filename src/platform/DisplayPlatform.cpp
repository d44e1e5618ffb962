#include "platform/DisplayPlatform.h"

namespace DisplayPlatform {

namespace {
constexpr char PlatformVariable[] = "QT_QPA_PLATFORM";
// Qt tries them in order: Wayland still serves when XWayland does not answer after all.
constexpr char X11ThenWayland[] = "xcb;wayland";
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

QByteArray choose(const Session &session)
{
    if (!session.qpaPlatform.isEmpty() || session.display.isEmpty())
        return {};
    // Qt's own "-platform NAME" option is the user's choice too.
    for (const QString &argument : session.arguments.mid(1)) {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform")
            || argument.startsWith(QLatin1String("-platform=")) || argument.startsWith(QLatin1String("--platform=")))
            return {};
    }
    const bool wayland = !session.waylandDisplay.isEmpty() || session.sessionType == "wayland";
    return wayland ? QByteArray(X11ThenWayland) : QByteArray();
}

void apply(int argc, char *argv[])
{
    const QByteArray plugin = choose(current(argc, argv));
    if (!plugin.isEmpty())
        qputenv(PlatformVariable, plugin);
}

} // namespace DisplayPlatform
