#pragma once

#include <QString>

// The first `characters` characters of `text`, a surrogate pair counting as one and never split:
// how the table's columns and the requests sent to it count a text's width.
inline QString cutToCharacters(const QString &text, int characters)
{
    qsizetype end = 0;
    for (int count = 0; count < characters && end < text.size(); ++count) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}
