#pragma once

class QWidget;

// Something done to each of the program's windows as it is shown (a window-manager state
// written before the window is mapped). The windows are followed where they are made, not
// through a filter on the whole application, which would see every event of the process.
class ShowRule
{
public:
    // Applies to every followed program window shown while it lives.
    ShowRule();
    virtual ~ShowRule();
    ShowRule(const ShowRule &) = delete;
    ShowRule &operator=(const ShowRule &) = delete;

    // Called as a program window is shown (its Show event comes before it is mapped).
    virtual void shown(QWidget *window) = 0;

    // A window the program made: every rule applies to it at each showing, and to the
    // windows made inside it (its dialogs and message boxes, Qt's own among them) as well.
    static void follow(QWidget *window);
};
