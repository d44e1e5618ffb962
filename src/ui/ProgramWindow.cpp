/*
 * Tells managed windows from other widgets by their flags alone; popups, tool tips and splash
 * screens fail the type test.
 */
#include "ui/ProgramWindow.h"

#include <QWidget>

namespace ProgramWindow {

bool isProgramWindow(const QWidget *widget)
{
    if (!widget->isWindow() || widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

} // namespace ProgramWindow
