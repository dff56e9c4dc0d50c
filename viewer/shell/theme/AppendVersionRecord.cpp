// Appends a version record to a data file: append_version_record <file> <a.b.c.d> [description].
// Used at build time for the theme library, whose version is the theme's own.
#include <cstdio>
#include <string>

#include "platform/text/Text.h"
#include "platform/version/VersionRecord.h"

// Returns 0 on success, 1 when the record cannot be written and 2 for wrong arguments, so a build
// step stops on either failure. The arguments are checked before the file is touched.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: append_version_record <file> <a.b.c.d> [description]\n");
    return 2;
  }
  unsigned v[4] = {};
  char tail = 0;
  if (std::sscanf(argv[2], "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4 || v[0] > 0xFFFF ||
      v[1] > 0xFFFF || v[2] > 0xFFFF || v[3] > 0xFFFF) {
    std::fprintf(stderr, "append_version_record: bad version \"%s\"\n", argv[2]);
    return 2;
  }
  const std::string text = argv[2];
  const std::u16string version(text.begin(), text.end());
  const std::string descriptionText = argc > 3 ? argv[3] : "Theme";
  const std::u16string description(descriptionText.begin(), descriptionText.end());
  const plat::VersionString strings[] = {{u"CompanyName", u"Halvex"},
                                         {u"FileDescription", description},
                                         {u"FileVersion", version},
                                         {u"ProductVersion", version}};
  // This pair names the string table for readers of the record, so it has to be the same as the
  // one in tables.
  const DWORD translations[] = {plat::MakeTranslation(0x0409, 0x04B0)};
  const plat::VersionStringTable tables[] = {{0x0409, 0x04B0, strings}};
  auto w = [](unsigned x) { return static_cast<WORD>(x); };
  const plat::VersionRecordSpec spec{
      plat::MakeFixedFileInfo(w(v[0]), w(v[1]), w(v[2]), w(v[3]), w(v[0]), w(v[1]), w(v[2]), w(v[3])), translations,
      tables};
  if (!plat::WriteVersionRecord(plat::FromUtf8(argv[1]), spec)) {
    std::fprintf(stderr, "append_version_record: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
