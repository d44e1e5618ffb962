#include "ui/SkipTaskbar.h"

#include "ui/NetWmState.h"
#include "ui/ProgramWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

SkipTaskbar::SkipTaskbar(Rule rule, QObject *parent)
    : QObject(parent)
    , m_rule(std::move(rule))
{
    QCoreApplication::instance()->installEventFilter(this);
}

void SkipTaskbar::mark(QWidget *window)
{
    NetWmState::addBeforeMap(window, NetWmState::SkipTaskbar);
}

bool SkipTaskbar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (ProgramWindow::isProgramWindow(widget) && m_rule(widget))
            mark(widget);
    }
    return false;
}
