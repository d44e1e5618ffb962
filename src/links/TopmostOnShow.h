#pragma once

#include <QObject>

class QWidget;

// While installed on the application, every program window (not menus, tool tips or Qt's
// tray-icon window) that is shown joins the stay-on-top band, as windows owned by a topmost owner
// do; otherwise a message box or a window opened later appears hidden behind the program's own
// topmost windows.
class TopmostOnShow : public QObject
{
public:
    // Installs itself on the application; removed when destroyed.
    explicit TopmostOnShow(QObject *parent = nullptr);

    // The windows it acts on: the program's own, never Qt's tray-icon window.
    static bool isProgramWindow(const QWidget *widget);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
