#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// A program's version information, built at compile time and placed in an ELF section of
// its own, where VersionInfo reads it back from the file.
//
// Layout of the block (all integers little-endian whatever the target, no padding):
//
//   offset  size  field
//   0       4     magic "PNVB"
//   4       2     layout version, 1
//   6       2     header size, 32
//   8       4     size of the whole block in bytes
//   12      2     number of translations, T
//   14      2     number of strings, S
//   16      8     file version, four 16-bit parts, most significant first (1.0.0.2 = 1,0,0,2)
//   24      8     product version, the same way
//   32      4*T   translations: 16-bit language, 16-bit code page
//   ...           S strings, one after the other:
//                   2  language   } the translation whose string table holds the string
//                   2  code page  }
//                   2  name length in bytes, N
//                   2  value length in bytes, V
//                   N  name, UTF-8, no terminator
//                   V  value, UTF-8, no terminator
//
// In a program:
//
//   constexpr VersionBlock::Translation translations[] = {{0x0409, 0x04E4}};
//   constexpr VersionBlock::StringEntry strings[] = {{translations[0], "FileVersion", "1.0.0.2"}};
//   constexpr VersionBlock::Description description{{1, 0, 0, 2}, {1, 0, 0, 0}, translations, strings};
//   PURLNOTE_VERSION_BLOCK(description);
#define PURLNOTE_VERSION_SECTION ".purlnote_version"

namespace VersionBlock {

inline constexpr char SectionName[] = PURLNOTE_VERSION_SECTION;
inline constexpr std::array<unsigned char, 4> Magic = {'P', 'N', 'V', 'B'};
inline constexpr std::uint16_t LayoutVersion = 1;
inline constexpr std::size_t HeaderSize = 32;
inline constexpr std::size_t TranslationSize = 4;
inline constexpr std::size_t StringHeaderSize = 8;
inline constexpr std::size_t MaxCount = 0xFFFF;

using Version = std::array<std::uint16_t, 4>;

struct Translation
{
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
};

struct StringEntry
{
    Translation translation;
    std::string_view name;
    std::string_view value;
};

struct Description
{
    Version fileVersion {};
    Version productVersion {};
    std::span<const Translation> translations;
    std::span<const StringEntry> strings;
};

constexpr std::size_t encodedSize(const Description &description)
{
    if (description.translations.size() > MaxCount || description.strings.size() > MaxCount)
        throw "too many entries for a version block";
    std::size_t size = HeaderSize + TranslationSize * description.translations.size();
    for (const StringEntry &entry : description.strings) {
        if (entry.name.size() > MaxCount || entry.value.size() > MaxCount)
            throw "string too long for a version block";
        size += StringHeaderSize + entry.name.size() + entry.value.size();
    }
    return size;
}

template <std::size_t Size>
constexpr std::array<unsigned char, Size> encode(const Description &description)
{
    if (encodedSize(description) != Size)
        throw "version block size mismatch";
    std::array<unsigned char, Size> block {};
    std::size_t at = 0;
    const auto put16 = [&](std::size_t value) {
        block[at++] = static_cast<unsigned char>(value & 0xFF);
        block[at++] = static_cast<unsigned char>((value >> 8) & 0xFF);
    };
    const auto put32 = [&](std::size_t value) {
        put16(value & 0xFFFF);
        put16((value >> 16) & 0xFFFF);
    };
    const auto putText = [&](std::string_view text) {
        for (const char c : text)
            block[at++] = static_cast<unsigned char>(c);
    };

    for (const unsigned char c : Magic)
        block[at++] = c;
    put16(LayoutVersion);
    put16(HeaderSize);
    put32(Size);
    put16(description.translations.size());
    put16(description.strings.size());
    for (const std::uint16_t part : description.fileVersion)
        put16(part);
    for (const std::uint16_t part : description.productVersion)
        put16(part);
    for (const Translation &translation : description.translations) {
        put16(translation.language);
        put16(translation.codePage);
    }
    for (const StringEntry &entry : description.strings) {
        put16(entry.translation.language);
        put16(entry.translation.codePage);
        put16(entry.name.size());
        put16(entry.value.size());
        putText(entry.name);
        putText(entry.value);
    }
    return block;
}

// Joins string literals at compile time, for strings built from other constants.
template <std::size_t... Sizes>
constexpr auto concat(const char (&...parts)[Sizes])
{
    std::array<char, (Sizes + ...) - sizeof...(Sizes) + 1> joined {};
    std::size_t at = 0;
    const auto append = [&](const char *part, std::size_t size) {
        for (std::size_t i = 0; i + 1 < size; ++i)
            joined[at++] = part[i];
    };
    (append(parts, Sizes), ...);
    return joined;
}

template <std::size_t Size>
constexpr std::string_view view(const std::array<char, Size> &text)
{
    return std::string_view(text.data(), Size - 1);
}

// The block for `description`, as a constant.
template <const Description &description>
inline constexpr auto encoded = encode<encodedSize(description)>(description);

} // namespace VersionBlock

// Places the block for a constexpr VersionBlock::Description in the program's version
// section. `used` and `retain` keep it although nothing refers to it. Once per program.
#define PURLNOTE_VERSION_BLOCK(description)                                                       \
    [[gnu::section(PURLNOTE_VERSION_SECTION), gnu::used, gnu::retain]] constexpr auto purlnoteVersionBlock \
        = ::VersionBlock::encode<::VersionBlock::encodedSize(description)>(description)
