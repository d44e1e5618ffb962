#include "links/TopmostOnShow.h"

#include "ui/ProgramWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

TopmostOnShow::TopmostOnShow(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TopmostOnShow::isProgramWindow(const QWidget *widget)
{
    return ProgramWindow::isProgramWindow(widget);
}

bool TopmostOnShow::eventFilter(QObject *watched, QEvent *event)
{
    // Sent before the window is mapped: the hint is there when it appears.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (isProgramWindow(widget) && widget->windowHandle())
            widget->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, true);
    }
    return false;
}
