// The version record of libRavoE.so: the library carries this record instead of the project's.
#include "platform/version/VersionRecord.h"

namespace {

// The strings, the translation and the fixed version numbers meet in kSpec, from which the whole
// record is built at compile time as constant data in a section of its own.
constexpr plat::VersionString kStrings[] = {
    {u"CompanyName", u"Halvex"},
    {u"FileDescription", u"Volume Rendering Engine"},
    {u"FileVersion", u"3, 3, 2, 3396"},
    {u"InternalName", u"libRavoE.so"},
    {u"LegalCopyright", u"Copyright (C) Halvex"},
    {u"OriginalFilename", u"libRavoE.so"},
    {u"ProductName", u"RavoE"},
    {u"ProductVersion", u"3, 3, 2, 3396"},
};
constexpr DWORD kTranslations[] = {plat::MakeTranslation(0x0409, 0x04B0)};
constexpr plat::VersionStringTable kTables[] = {{0x0409, 0x04B0, kStrings}};
constexpr plat::VersionRecordSpec kSpec = {plat::MakeFixedFileInfo(3, 3, 2, 3396, 3, 3, 2, 3396), kTranslations,
                                           kTables};

// The record's size is a template argument, so kSpec is measured before it is built. Nothing
// refers to the object by name; the used attribute keeps it.
[[gnu::used, gnu::section(".halvex_version")]] constexpr auto kRavoEVersionRecord =
    plat::BuildVersionRecord<plat::VersionRecordSize(kSpec)>(kSpec);

}  // namespace
