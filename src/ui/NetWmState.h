#pragma once

class QWidget;

// The window manager's states of a program window (_NET_WM_STATE), set on the window Qt has
// made for it rather than through Qt's window flags: a changed stay-on-top flag makes Qt
// destroy the X window and map a new one at the next showing, with a new id and without the
// states already given. Elsewhere than on X11 these do nothing.
namespace NetWmState {

inline constexpr char SkipTaskbar[] = "_NET_WM_STATE_SKIP_TASKBAR";
inline constexpr char Above[] = "_NET_WM_STATE_ABOVE";

// Adds a state to a window about to be mapped (called from its Show event), keeping the
// states already there: Qt merges its own into the property when it maps the window, and the
// window manager reads it then.
void addBeforeMap(QWidget *window, const char *state);

// Asks the window manager to add a state to a window it manages, as EWMH has clients do; the
// window is neither re-created, shown, raised nor activated for it.
void request(QWidget *window, const char *state);

} // namespace NetWmState
