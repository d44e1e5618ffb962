// The program's version block. Linked into the program only, so that VersionText of the
// program file gives its version and other programs carry none.

#include "app/ProgramVersion.h"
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
    {UsEnglishWestern, "FileVersion", ProgramVersionNumbers::FileVersionText},
    {UsEnglishWestern, "InternalName", ProgramFileName},
    {UsEnglishWestern, "LegalCopyright", VersionBlock::view(LegalCopyright)},
    {UsEnglishWestern, "OriginalFilename", ProgramFileName},
    {UsEnglishWestern, "ProductName", Maker::ProductName},
    {UsEnglishWestern, "ProductVersion", ProgramVersionNumbers::ProductVersionText},
};

constexpr VersionBlock::Description ProgramVersion {ProgramVersionNumbers::FileVersion, ProgramVersionNumbers::ProductVersion,
                                                 Translations, Strings};

PURLNOTE_VERSION_BLOCK(ProgramVersion);

} // namespace
