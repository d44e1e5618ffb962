#pragma once

#include <QColor>
#include <QWidget>

// A background of nested rectangles, from the start colour at the edges to the end colour
// in the middle, in a fixed number of steps.
class PyramidGradient : public QWidget
{
    Q_OBJECT

public:
    explicit PyramidGradient(QWidget *parent = nullptr);

    void setStartColor(const QColor &colour);
    QColor startColor() const { return m_start; }
    void setEndColor(const QColor &colour);
    QColor endColor() const { return m_end; }
    void setSteps(int steps);
    int steps() const { return m_steps; }

    // The colour of band `step` (0 at the edge).
    QColor bandColor(int step) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_start = Qt::white;
    QColor m_end = Qt::black;
    int m_steps = 10;
};
