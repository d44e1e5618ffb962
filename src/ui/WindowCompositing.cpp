/*
 * Wayland is decided from the platform name alone, X11 by whether a selection named after the
 * screen number has an owner. A missing connection, atom or reply reads as no compositing.
 */
#include "ui/WindowCompositing.h"

#include "ui/X11Calls.h"

#include <QByteArray>
#include <QGuiApplication>

namespace {

// The screen Qt opened: the one the display name gives, the first without one.
int x11ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    char *host = nullptr;
    int number = 0;
    int screen = 0;
    // Zero means the name could not be parsed. For ":0.1" the screen is 1, so the selection asked
    // about is _NET_WM_CM_S1.
    if (!xcb_parse_display(display.constData(), &host, &number, &screen))
        screen = 0;
    std::free(host);
    return screen;
}

} // namespace

bool WindowCompositing::isActive()
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return true;
    xcb_connection_t *connection = X11Calls::connection();
    if (!connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    const xcb_atom_t selection = X11Calls::internAtom(connection, name.constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    const X11Calls::ReplyPtr<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}
