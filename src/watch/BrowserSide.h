#pragma once

#include "platform/BrowserServices.h"

#include <QtGlobal>

// The two browser sides; Internet Explorer's (the Chromium family) always first.
enum class Side { IE, FireFox };

inline constexpr Side BothSides[] = {Side::IE, Side::FireFox};

inline constexpr Side sideOf(bool isIE)
{
    return isIE ? Side::IE : Side::FireFox;
}

// What tells the two browser sides apart.
struct BrowserSide
{
    Side side;
    const char *service;       // conversation service
    // In the source language; shown through the "BrowserSide" translations.
    const char *noOpenText;    // address edit text when the conversation cannot be opened
    const char *noteCaption;   // caption of the side's note window
};

inline constexpr BrowserSide IESide{Side::IE, IEService, QT_TRANSLATE_NOOP("BrowserSide", "No IE Open"),
                                    QT_TRANSLATE_NOOP("BrowserSide", "This is Internet Explorer Data")};
inline constexpr BrowserSide FireFoxSide{Side::FireFox, FireFoxService, QT_TRANSLATE_NOOP("BrowserSide", "No FireFox Open"),
                                         QT_TRANSLATE_NOOP("BrowserSide", "This is Fire Fox Data")};
