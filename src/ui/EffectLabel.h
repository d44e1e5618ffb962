#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A caption drawn as raised text: a one-pixel white highlight up-left and a one-pixel
// black shadow down-right under the text in its own colour. The background is left
// unpainted, so whatever lies behind shows through. Centred horizontally, at the top.
class EffectLabel : public QWidget
{
    Q_OBJECT

public:
    explicit EffectLabel(QWidget *parent = nullptr);
    explicit EffectLabel(const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    // The text's own colour; the palette's window text colour until set.
    void setTextColour(const QColor &colour);
    QColor textColour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_textColour;
};
