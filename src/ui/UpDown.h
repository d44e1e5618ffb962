#pragma once

#include <QWidget>

class QToolButton;

// Which arrow moved an up-down control: the up arrow is btNext (0), the down arrow btPrev (1).
enum class TUDBtnType { btNext = 0, btPrev = 1 };

// A vertical up-down (spin) control with a position counter of its own, associated with no
// other control. The counter stops at its bounds; Click is raised only when it moved. It takes
// the focus from Tab; the Up and Down keys then press its arrows.
class UpDown : public QWidget
{
    Q_OBJECT

public:
    explicit UpDown(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    // For form descriptions, which set the bounds one at a time.
    void setMinimum(int minimum) { setRange(minimum, m_maximum); }
    void setMaximum(int maximum) { setRange(m_minimum, maximum); }
    void setPosition(int position);
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int position() const { return m_position; }

    QToolButton *upButton() const { return m_up; }
    QToolButton *downButton() const { return m_down; }

    // What a press on an arrow does: moves the counter by one and raises Click, or does
    // nothing at a bound. Returns whether the counter moved.
    bool step(TUDBtnType button);

signals:
    void Click(TUDBtnType button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeArrows();

    QToolButton *m_up;
    QToolButton *m_down;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
};
