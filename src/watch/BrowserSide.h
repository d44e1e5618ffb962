#pragma once

#include "platform/BrowserServices.h"

// What tells the two browser sides apart; the Internet Explorer side is always first.
struct BrowserSide
{
    bool isIE;                 // the side argument of CheckAddress
    const char *service;       // conversation service
    const char *noOpenText;    // address edit text when the conversation cannot be opened
    const char *noteCaption;   // caption of the side's note window
};

inline constexpr BrowserSide IESide{true, IEService, "No IE Open", "This is Internet Explorer Data"};
inline constexpr BrowserSide FireFoxSide{false, FireFoxService, "No FireFox Open", "This is Fire Fox Data"};
