#pragma once

#include <QLabel>

// A label that draws its text turned by an angle, counter-clockwise, centred in the label;
// 90 degrees reads upwards.
class RotatedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit RotatedLabel(QWidget *parent = nullptr);
    explicit RotatedLabel(const QString &text, QWidget *parent = nullptr);

    int angle() const { return m_angle; }
    void setAngle(int degrees);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_angle = 0;
};
