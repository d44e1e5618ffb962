#pragma once

// Whether the desktop composites windows, so that a window with an alpha channel shows what lies
// below it: on X11 while a compositing manager holds the screen's _NET_WM_CM_Sn selection
// (GNOME, KWin, Xfce's compositor, picom), always on Wayland; never on other platforms.
class WindowCompositing
{
public:
    static bool isActive();
};
