// The version record of libKorvolink.so: the library carries this record instead of the project's.
#include "platform/version/VersionRecord.h"

namespace {

constexpr plat::VersionString kStrings[] = {
    {u"CompanyName", u"Halvex"},
    {u"FileDescription", u"CT Data Management Client"},
    {u"FileVersion", u"1, 1, 0, 0"},
    {u"InternalName", u"libKorvolink.so"},
    {u"LegalCopyright", u"Copyright (C) Halvex"},
    {u"OriginalFilename", u"libKorvolink.so"},
    {u"ProductName", u"Korvolink"},
    {u"ProductVersion", u"1, 1, 0, 0"},
};
// Language and code page must match those of the string table below, because readers build the
// "\StringFileInfo\040904b0" path from this pair.
constexpr DWORD kTranslations[] = {plat::MakeTranslation(0x0409, 0x04B0)};
constexpr plat::VersionStringTable kTables[] = {{0x0409, 0x04B0, kStrings}};
// These numbers are separate from the FileVersion and ProductVersion texts, so a version change
// has to touch both.
constexpr plat::VersionRecordSpec kSpec = {plat::MakeFixedFileInfo(1, 1, 0, 0, 1, 1, 0, 0), kTranslations,
                                           kTables};

// No code refers to this constant, so the used attribute keeps the compiler from dropping it.
[[gnu::used, gnu::section(".halvex_version")]] constexpr auto kKorvolinkVersionRecord =
    plat::BuildVersionRecord<plat::VersionRecordSize(kSpec)>(kSpec);

}  // namespace
