/*
 * Each function turns a failure into a null or "none" value, so callers test the result and need
 * no error handling.
 */
#include "ui/X11Calls.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstring>

namespace X11Calls {

xcb_connection_t *connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    // The false argument has the server create an unknown atom, so "none" means the request
    // failed.
    const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_window_t nativeWindow(const QWidget *window)
{
    const QWindow *handle = window->isWindow() ? window->windowHandle() : nullptr;
    // The platform window is tested first because winId() would create one.
    return handle && handle->handle() ? xcb_window_t(handle->winId()) : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace X11Calls
