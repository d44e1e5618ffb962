/*
 * Recolours the check boxes at any depth below a widget whose active window colour differs from
 * the application palette's.
 */
#include "ui/CheckBoxGround.h"

#include <QApplication>
#include <QCheckBox>

namespace CheckBoxGround {

void fit(QWidget *root)
{
    const QColor desktop = QApplication::palette().color(QPalette::Active, QPalette::Window);
    for (QCheckBox *box : root->findChildren<QCheckBox *>()) {
        QPalette palette = box->palette();
        if (palette.color(QPalette::Active, QPalette::Window) == desktop)
            continue;
        // Each group copies from its own colours, so a disabled box keeps its disabled look.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
            palette.setColor(group, QPalette::Text, palette.color(group, QPalette::WindowText));
        }
        box->setPalette(palette);
    }
}

} // namespace CheckBoxGround
