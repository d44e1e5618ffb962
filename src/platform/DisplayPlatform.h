#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Qt platform plugin to ask for before the application object is made. Notes need a
// fixed corner position, stay-on-top and per-window translucency, which a Wayland compositor
// does not grant to clients; XWayland does. So on a Wayland session that also offers an X
// display, and when the user chose no platform, the X11 plugin is used.
namespace DisplayPlatform {

struct Session
{
    QByteArray waylandDisplay;  // $WAYLAND_DISPLAY
    QByteArray sessionType;     // $XDG_SESSION_TYPE
    QByteArray display;         // $DISPLAY
    QByteArray qpaPlatform;     // $QT_QPA_PLATFORM
    QStringList arguments;      // the command line, program name first
};

Session current(int argc, char *argv[]);

// "xcb;wayland" (X11 first), or empty to leave Qt's own choice.
QByteArray choose(const Session &session);

// Why no window can be opened, when neither a display nor a platform of the user's own is
// given (Qt would abort on it); empty otherwise.
QString missingDisplay(const Session &session);

// Sets QT_QPA_PLATFORM when choose() asks for a plugin. With no display at all it says so on
// stderr and returns false. A display that is named but cannot be opened is told the same way
// when Qt gives up on it, and the program ends with status 1 instead of Qt's abort.
bool apply(int argc, char *argv[]);

} // namespace DisplayPlatform
