#pragma once

class QWidget;

namespace ProgramWindow {

// Whether a widget is one of the program's own windows, as the window manager sees them: a
// top-level window, dialog or tool window that the window manager manages. Menus, tool tips and
// windows that bypass the window manager are not; Qt's own tray-icon window is one of those, and
// changing its flags makes Qt re-create it outside the tray, which leaves the tray picture blank.
bool isProgramWindow(const QWidget *widget);

} // namespace ProgramWindow
