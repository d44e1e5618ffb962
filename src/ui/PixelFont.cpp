#include "ui/PixelFont.h"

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

} // namespace PixelFont
