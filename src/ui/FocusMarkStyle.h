#pragma once

#include <QProxyStyle>

// The desktop's style, with the keyboard focus marked on push buttons too. Some styles (Fusion)
// draw a focused button as they draw the default one, and a dialog's default button the same
// whether it has the focus or not: Tab onto OK then shows nowhere.
class FocusMarkStyle : public QProxyStyle
{
    Q_OBJECT

public:
    FocusMarkStyle();

    // Makes it the application's style, over the style of the moment.
    static void install();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
