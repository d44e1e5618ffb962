#include "links/TopmostOnShow.h"

#include "ui/ProgramWindow.h"
#include "ui/StayOnTop.h"

bool TopmostOnShow::isProgramWindow(const QWidget *widget)
{
    return ProgramWindow::isProgramWindow(widget);
}

void TopmostOnShow::shown(QWidget *window)
{
    // Sent before the window is mapped: the state is there when it appears.
    StayOnTop::apply(window);
}
