#pragma once

#include "ui/ShowRule.h"

#include <functional>

class QWidget;

// Keeps the program's windows off the task bar while they should be reached through the tray
// icon. Qt gives a tool window no task-bar hint of its own, so task bars (tint2, xfce4-panel)
// list it; on X11 the window is marked with _NET_WM_STATE_SKIP_TASKBAR before it is mapped, so
// that a task bar never takes it up. Elsewhere this does nothing.
class SkipTaskbar : public ShowRule
{
public:
    // Whether a program window about to be shown stays off the task bar.
    using Rule = std::function<bool(const QWidget *window)>;

    // Applies to every followed program window shown while it lives. A window the rule
    // declines is left as it is.
    explicit SkipTaskbar(Rule rule);

    // Marks one window; called as it is shown (its Show event comes before it is mapped). The
    // window manager drops the mark when the window is hidden, so it is set at every showing.
    static void mark(QWidget *window);

    void shown(QWidget *window) override;

private:
    Rule m_rule;
};
