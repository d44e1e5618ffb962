#pragma once

#include "platform/BrowserServices.h"

#include <QtGlobal>

// What tells the two browser sides apart; the Internet Explorer side is always first.
struct BrowserSide
{
    bool isIE;                 // the side argument of CheckAddress
    const char *service;       // conversation service
    // In the source language; shown through the "BrowserSide" translations.
    const char *noOpenText;    // address edit text when the conversation cannot be opened
    const char *noteCaption;   // caption of the side's note window
};

inline constexpr BrowserSide IESide{true, IEService, QT_TRANSLATE_NOOP("BrowserSide", "No IE Open"),
                                    QT_TRANSLATE_NOOP("BrowserSide", "This is Internet Explorer Data")};
inline constexpr BrowserSide FireFoxSide{false, FireFoxService, QT_TRANSLATE_NOOP("BrowserSide", "No FireFox Open"),
                                         QT_TRANSLATE_NOOP("BrowserSide", "This is Fire Fox Data")};
