/*
 * Gives one window its own name by two routes. On X11 the class property is read, its first text
 * replaced and the whole written back, which needs the native window to exist already. On Wayland
 * the program-wide desktop file name is swapped while a scope object lives, so the window has to
 * be shown inside that scope.
 */
#include "ui/WindowIdentity.h"

#include "ui/X11Calls.h"

#include <QGuiApplication>
#include <QWidget>

namespace {

// In bytes; the property request counts in units of four, so it asks for 256 of them.
constexpr uint32_t MaxClassLength = 1024;

// WM_CLASS holds two texts, each ending in a zero byte: the instance, then the class.
QByteArray programClass(xcb_connection_t *connection, xcb_window_t window)
{
    const X11Calls::ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, MaxClassLength / 4),
        nullptr));
    if (!reply || reply->format != 8)
        return QGuiApplication::applicationName().toLocal8Bit();
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    // "app\0App\0" splits into "app", "App" and an empty tail, so the class is the second part.
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() >= 2 && !parts[1].isEmpty() ? parts[1] : QGuiApplication::applicationName().toLocal8Bit();
}

} // namespace

void WindowIdentity::markX11(QWidget *window) const
{
    xcb_connection_t *connection = X11Calls::connection();
    const xcb_window_t native = connection ? X11Calls::nativeWindow(window) : xcb_window_t(XCB_WINDOW_NONE);
    if (native == XCB_WINDOW_NONE)
        return;
    const QByteArray value = m_name + '\0' + programClass(connection, native) + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(value.size()), value.constData());
    xcb_flush(connection);
}

WindowIdentity::ShowingScope::ShowingScope(const WindowIdentity &identity)
    : m_active(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
    if (!m_active)
        return;
    m_saved = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity.name()));
}

// Restores only what the constructor replaced; overlapping scopes must end in reverse order, or a
// window's name stays set for the program.
WindowIdentity::ShowingScope::~ShowingScope()
{
    if (m_active)
        QGuiApplication::setDesktopFileName(m_saved);
}
