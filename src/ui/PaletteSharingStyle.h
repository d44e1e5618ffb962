#pragma once

#include "ui/PalettePool.h"

#include <QProxyStyle>

class QWidget;

// The application's style, drawing with palettes from a PalettePool: a window's controls
// then reuse the pixmaps the style cached for an earlier window of the same colours
// instead of adding their own. Qt's pixmap cache keeps the name of every pixmap it held
// long after the pixmap is evicted, so without the pool each note window opened would add
// a few kilobytes to the process for good.
class PaletteSharingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Draws as the application's style of the moment.
    PaletteSharingStyle();

    // Gives widget and all its descendants this style: a widget's style is not inherited.
    void applyTo(QWidget *widget);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    mutable PalettePool m_palettes;
};
