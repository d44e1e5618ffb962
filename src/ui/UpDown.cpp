/*
 * Keeps a bounded counter that two child buttons and the arrow keys move through step(). Setting
 * the range or position clamps the counter silently, without Click or an accessibility event. The
 * buttons cover the whole control until it gains focus; placeArrows() then shrinks them so that
 * the highlight painted behind shows as a ring.
 */
#include "ui/UpDown.h"

#include "ui/AccessibleControls.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {

// The ring the control draws round its arrows while it has the keyboard focus.
constexpr int FocusRing = 2;

} // namespace

UpDown::UpDown(QWidget *parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    AccessibleControls::install();
    // The arrow keys work it from the keyboard; the arrows themselves take no focus.
    setFocusPolicy(Qt::TabFocus);
    for (QToolButton *button : {m_up, m_down}) {
        // A held arrow repeats its clicked signal, so the counter keeps stepping until the bound.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAccessibleName(tr("Up"));
    m_down->setAccessibleName(tr("Down"));
    connect(m_up, &QToolButton::clicked, this, [this] { step(TUDBtnType::btNext); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(TUDBtnType::btPrev); });
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // std::clamp needs ordered bounds, so a maximum below the minimum is raised to it: with 0 to
    // 100, setMinimum(200) gives 200 to 200.
    m_maximum = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_minimum, m_maximum);
}

void UpDown::setPosition(int position)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
}

bool UpDown::step(TUDBtnType button)
{
    const int next = m_position + (button == TUDBtnType::btNext ? 1 : -1);
    if (next < m_minimum || next > m_maximum)
        return false;
    // Stored before anyone is told, so that a Click handler or a screen reader reading position()
    // gets the new value.
    m_position = next;
    QAccessibleValueChangeEvent moved(this, m_position);
    QAccessible::updateAccessibility(&moved);
    emit Click(button);
    return true;
}

void UpDown::keyPressEvent(QKeyEvent *event)
{
    // The key is consumed even at a bound, where step() does nothing.
    if (event->key() == Qt::Key_Up)
        step(TUDBtnType::btNext);
    else if (event->key() == Qt::Key_Down)
        step(TUDBtnType::btPrev);
    else
        QWidget::keyPressEvent(event);
}

void UpDown::focusInEvent(QFocusEvent *event)
{
    placeArrows();
    QWidget::focusInEvent(event);
}

void UpDown::focusOutEvent(QFocusEvent *event)
{
    placeArrows();
    QWidget::focusOutEvent(event);
}

void UpDown::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
}

void UpDown::resizeEvent(QResizeEvent *)
{
    placeArrows();
}

// The arrows fill the control, but for the focus ring while it has the focus.
void UpDown::placeArrows()
{
    const QRect area = hasFocus() ? rect().adjusted(FocusRing, FocusRing, -FocusRing, -FocusRing) : rect();
    const int half = area.height() / 2;
    m_up->setGeometry(area.x(), area.y(), area.width(), half);
    // The lower arrow takes the odd pixel: a height of 21 gives 10 and 11, or 8 and 9 inside the
    // focus ring.
    m_down->setGeometry(area.x(), area.y() + half, area.width(), area.height() - half);
    update();
}
