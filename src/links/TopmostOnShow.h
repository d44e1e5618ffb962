#pragma once

#include "ui/ShowRule.h"

class QWidget;

// While it lives, every program window (not menus, tool tips or Qt's tray-icon window) that is
// shown joins the stay-on-top band, as windows owned by a topmost owner do; otherwise a message
// box or a window opened later appears hidden behind the program's own topmost windows.
class TopmostOnShow : public ShowRule
{
public:
    // The windows it acts on: the program's own, never Qt's tray-icon window.
    static bool isProgramWindow(const QWidget *widget);

    void shown(QWidget *window) override;
};
