/*
 * Checks names and text against the XML character rules, one code point at a time. isName() and
 * isText() both go through allCodePoints(), which joins surrogate pairs and stops at the first
 * refusal; they differ in the predicate they pass. Nothing is stored between calls.
 */
#include "store/XmlRules.h"

#include <cstddef>


namespace XmlRules {

namespace {

struct Range
{
    char32_t first;
    char32_t last;
};

// Both ends are inclusive. The gaps count too: 0xD7 and 0xF7, the multiplication and division
// signs, are left out.
constexpr Range NameStartRanges[] = {
    { U':', U':' },         { U'A', U'Z' },         { U'_', U'_' },         { U'a', U'z' },
    { 0xC0, 0xD6 },         { 0xD8, 0xF6 },         { 0xF8, 0x2FF },        { 0x370, 0x37D },
    { 0x37F, 0x1FFF },      { 0x200C, 0x200D },     { 0x2070, 0x218F },     { 0x2C00, 0x2FEF },
    { 0x3001, 0xD7FF },     { 0xF900, 0xFDCF },     { 0xFDF0, 0xFFFD },     { 0x10000, 0xEFFFF },
};

// Allowed from the second character on: "a-1" is a name, "1a" is not.
constexpr Range NameOnlyRanges[] = {
    { U'-', U'-' }, { U'.', U'.' }, { U'0', U'9' }, { 0xB7, 0xB7 }, { 0x300, 0x36F }, { 0x203F, 0x2040 },
};

template<std::size_t N>
bool inRanges(char32_t c, const Range (&ranges)[N])
{
    for (const Range &range : ranges) {
        if (c >= range.first && c <= range.last)
            return true;
    }
    return false;
}

bool isNameStartChar(char32_t c)
{
    return inRanges(c, NameStartRanges);
}

bool isNameChar(char32_t c)
{
    return isNameStartChar(c) || inRanges(c, NameOnlyRanges);
}

bool isChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Calls `accept` for each code point; a lone surrogate is passed as itself, which no rule takes.
template<typename Accept>
bool allCodePoints(QStringView text, Accept accept)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool first = i == 0;
        char32_t c = text.at(i).unicode();
        // The pair's second half is consumed here, so U+10000 arrives as one code point and not as
        // two surrogates, which isChar() would refuse.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text.at(++i).unicode());
        if (!accept(c, first))
            return false;
    }
    return true;
}

} // namespace

bool isName(QStringView name)
{
    if (name.isEmpty())
        return false;
    return allCodePoints(name, [](char32_t c, bool first) { return first ? isNameStartChar(c) : isNameChar(c); });
}

bool isText(QStringView text)
{
    // An empty text passes, as nothing is refused; an empty name does not.
    return allCodePoints(text, [](char32_t c, bool) { return isChar(c); });
}

} // namespace XmlRules
