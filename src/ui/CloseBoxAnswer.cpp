#include "ui/CloseBoxAnswer.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMessageBox>

CloseBoxAnswer::CloseBoxAnswer(QMessageBox *box, QAbstractButton *button)
    : QObject(box)
    , m_box(box)
    , m_button(button)
{
    box->installEventFilter(this);
}

bool CloseBoxAnswer::eventFilter(QObject *watched, QEvent *event)
{
    // A close that follows a button's click (Escape clicks its button) is the box's own.
    if (watched == m_box && event->type() == QEvent::Close && m_box->clickedButton() == nullptr && m_box->isVisible()) {
        m_button->click();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
