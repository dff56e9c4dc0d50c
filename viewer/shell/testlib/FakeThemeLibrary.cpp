// A shared library dressed as a theme library: it carries a version record of 1.2.1.4 and its
// constructor writes a marker file (named by ORVELLA_FAKE_THEME_MARKER) when it is ever loaded.
#include <cstdio>
#include <cstdlib>

#include "platform/version/VersionRecord.h"

namespace {
constexpr plat::VersionString kStrings[] = {{u"FileVersion", u"1.2.1.4"}};
constexpr DWORD kTranslations[] = {plat::MakeTranslation(0x0409, 0x04B0)};
constexpr plat::VersionStringTable kTables[] = {{0x0409, 0x04B0, kStrings}};
constexpr plat::VersionRecordSpec kSpec = {plat::MakeFixedFileInfo(1, 2, 1, 4, 1, 2, 1, 4), kTranslations, kTables};
[[gnu::used, gnu::section(".halvex_version")]] constexpr auto kRecord =
    plat::BuildVersionRecord<plat::VersionRecordSize(kSpec)>(kSpec);

[[gnu::constructor]] void WriteMarker() {
  if (const char* path = std::getenv("ORVELLA_FAKE_THEME_MARKER")) {
    if (std::FILE* f = std::fopen(path, "w")) {
      std::fputs("loaded\n", f);
      std::fclose(f);
    }
  }
}
}  // namespace
