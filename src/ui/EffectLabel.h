#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A caption drawn with an effect under the text in its own colour: raised (a white highlight
// up-left, a black shadow down-right), a drop shadow down-right, or sunken (the highlight
// down-right, the shadow up-left). The background is left unpainted, so whatever lies
// behind shows through. Each line centred horizontally, from the top.
class EffectLabel : public QWidget
{
    Q_OBJECT

public:
    enum Effect { Raised, DropShadow, Sunken };
    Q_ENUM(Effect)

    explicit EffectLabel(QWidget *parent = nullptr);
    explicit EffectLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    // The text's own colour; the palette's window text colour until set.
    void setTextColour(const QColor &colour);
    QColor textColour() const;

    // Raised, one pixel deep, until set.
    void setEffect(Effect effect);
    Effect effect() const { return m_effect; }
    // How far the highlight and shadow stand off the text, in pixels.
    void setDepth(int depth);
    int depth() const { return m_depth; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_textColour;
    Effect m_effect = Raised;
    int m_depth = 1;
};
