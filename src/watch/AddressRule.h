#pragma once

#include <QString>

// The bare address in a browser's "WWW_GetWindowInfo" reply: the text between the first
// character and the character before the first comma, or "" when that comma stands at
// position 1 or 2 (counting from 1) or is missing.
QString ExtractAddress(const QString &reply);
