#pragma once

// The conversation services that stand for the two browsers, served by the bridge and asked
// by the watcher: the Internet Explorer side (the Chromium family) and the Firefox side.
inline constexpr char IEService[] = "IExplore";
inline constexpr char FireFoxService[] = "FireFox";

// The one topic and item each of them answers: the address its browser shows.
inline constexpr char BrowserTopic[] = "WWW_GetWindowInfo";
inline constexpr char BrowserItem[] = "-1";
