#include "ui/PixelFont.h"

#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

namespace PixelFont {

QFont font(const QString &family, int pixelHeight, bool bold)
{
    QFont result(family);
    result.setPixelSize(pixelHeight);
    result.setBold(bold);
    return result;
}

void apply(QWidget *form)
{
    // findChildren lists depth first from the top, so a parent comes before its children.
    QList<QWidget *> widgets = form->findChildren<QWidget *>();
    widgets.prepend(form);
    for (QWidget *widget : widgets) {
        const QVariant height = widget->property(HeightProperty);
        if (!height.isValid())
            continue;
        QFont font = widget->font();
        font.setPixelSize(height.toInt());
        widget->setFont(font);
    }
}

void condenseToFit(QLabel *label)
{
    const int room = label->contentsRect().width();
    QFont font = label->font();
    // Stretch goes in whole percents; narrow until the text fits or it would be unreadable.
    constexpr int NarrowestStretch = 75;
    for (int stretch = QFont::Unstretched;
         stretch > NarrowestStretch && QFontMetrics(font).horizontalAdvance(label->text()) > room; --stretch)
        font.setStretch(stretch - 1);
    if (font != label->font())
        label->setFont(font);
}

} // namespace PixelFont
