#pragma once

#include <QObject>

class QAbstractButton;
class QMessageBox;

// Makes a close request to a message box from the window system (its close box, Alt+F4, a
// task bar's close) answer it with `button`. Qt answers such a request with the box's Escape
// button, which need not be the answer the close box stands for. Escape itself keeps its
// button.
class CloseBoxAnswer : public QObject
{
public:
    CloseBoxAnswer(QMessageBox *box, QAbstractButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMessageBox *m_box;
    QAbstractButton *m_button;
};
