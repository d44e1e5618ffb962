// The program's version block. Linked into the program only, so that VersionText of the
// program file gives its version and other programs carry none.

#include "platform/Maker.h"
#include "platform/VersionBlock.h"

namespace {

constexpr char ProgramFileName[] = "purlnote";
constexpr auto LegalCopyright = VersionBlock::concat("Copyright (C) ", Maker::CompanyName);

constexpr VersionBlock::Translation UsEnglishWestern {0x0409, 0x04E4};
constexpr VersionBlock::Translation Translations[] = {UsEnglishWestern};

constexpr VersionBlock::StringEntry Strings[] = {
    {UsEnglishWestern, "CompanyName", Maker::CompanyName},
    {UsEnglishWestern, "FileDescription", "Purlnote"},
    {UsEnglishWestern, "FileVersion", "1.0.0.2"},
    {UsEnglishWestern, "InternalName", ProgramFileName},
    {UsEnglishWestern, "LegalCopyright", VersionBlock::view(LegalCopyright)},
    {UsEnglishWestern, "OriginalFilename", ProgramFileName},
    {UsEnglishWestern, "ProductName", Maker::ProductName},
    {UsEnglishWestern, "ProductVersion", "1.0.0.0"},
};

constexpr VersionBlock::Description ProgramVersion {{1, 0, 0, 2}, {1, 0, 0, 0}, Translations, Strings};

PURLNOTE_VERSION_BLOCK(ProgramVersion);

} // namespace
