#include "links/TopmostOnShow.h"

#include "ui/ProgramWindow.h"
#include "ui/StayOnTop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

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
    // Sent before the window is mapped: the state is there when it appears.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (isProgramWindow(widget))
            StayOnTop::apply(widget);
    }
    return false;
}
