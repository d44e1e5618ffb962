#pragma once

#include <QObject>

class QWidget;

// While installed on the application, every program window (not menus or tool tips) that is
// shown joins the stay-on-top band, as windows owned by a topmost owner do; otherwise a message
// box or a window opened later appears hidden behind the program's own topmost windows.
class TopmostOnShow : public QObject
{
public:
    // Installs itself on the application; removed when destroyed.
    explicit TopmostOnShow(QObject *parent = nullptr);

    static bool isProgramWindow(const QWidget *widget);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
