#pragma once

class QWidget;

// Puts program windows in the stay-on-top band without touching their Qt window flags, which
// would make Qt re-create a shown window (new X window, task-bar and state marks lost, shown
// again and so restored from minimised). On X11 a mapped window is asked of the window
// manager (_NET_WM_STATE_ABOVE); an unmapped one carries the state when it is mapped, at
// every later showing too. Nothing takes a window out of the band.
namespace StayOnTop {

// Puts the window in the band; it is not shown, raised or activated for it.
void apply(QWidget *window);

// Whether the window stays on top: by its own flag or by apply().
bool isOn(const QWidget *window);

} // namespace StayOnTop
