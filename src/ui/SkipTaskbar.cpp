/*
 * The rule is asked at every showing, so its answer may differ from one showing to the next.
 */
#include "ui/SkipTaskbar.h"

#include "ui/NetWmState.h"

SkipTaskbar::SkipTaskbar(Rule rule)
    : m_rule(std::move(rule))
{
}

void SkipTaskbar::mark(QWidget *window)
{
    NetWmState::addBeforeMap(window, NetWmState::SkipTaskbar);
}

void SkipTaskbar::shown(QWidget *window)
{
    if (m_rule(window))
        mark(window);
}
