// Fuzz harness of a theme beside the program: "Theme/Blue/", "Blue.qss", "Blue.ini" and "Blue.rcc" in
// a scratch program folder. The first byte chooses the file the rest replaces (0 the INI, 1 the
// style sheet, 2 the theme library, 3 the library with the minimum version asked); the other files
// are a valid theme: a library made by the resource compiler with our version record appended.
// Loading, the grid colours and the theme's icons, bitmaps and charts are read as the program does.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "platform/version/VersionRecord.h"
#include "viewer/shell/ThemeResources.h"

namespace {

constexpr const char* kIni = "[PropertyGrid]\ncrHelpBack=255\n; comment\ncrViewBack=16777215\ncrReadOnly=-8\n";
constexpr const char* kQss = "QWidget { color: #102030; }\nQToolButton:hover { border: 1px solid red; }\n";
constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
    "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"#3060c0\"/></svg>\n";

// A theme library with one icon, one bitmap and one chart, and our version record 1.2.1.4.
std::string MakeThemeLibrary() {
  const std::string dir = orvfuzz::ScratchPath("rccsrc");
  plat::CreateDirectories(plat::FromUtf8(dir));
  orvfuzz::WriteScratch("rccsrc/Open.svg", kSvg);
  orvfuzz::WriteScratch("rccsrc/Texture.svg", kSvg);
  orvfuzz::WriteScratch("rccsrc/Bars.xml", "<Chart><Palette>1</Palette></Chart>\n");
  orvfuzz::WriteScratch("rccsrc/theme.qrc",
                        "<RCC><qresource prefix=\"/theme\">"
                        "<file alias=\"icons/Open.svg\">Open.svg</file>"
                        "<file alias=\"bitmaps/Texture.svg\">Texture.svg</file>"
                        "<file alias=\"charts/Bars.xml\">Bars.xml</file>"
                        "</qresource></RCC>\n");
  const std::string out = dir + "/theme.rcc";
  const std::string command = std::string(ORVELLA_RCC) + " --binary -o '" + out + "' '" + dir + "/theme.qrc'";
  FUZZ_REQUIRE(std::system(command.c_str()) == 0, command);
  const plat::VersionRecordSpec spec{plat::MakeFixedFileInfo(1, 2, 1, 4, 1, 2, 1, 4), {}, {}};
  FUZZ_REQUIRE(plat::WriteVersionRecord(plat::FromUtf8(out), spec), "cannot append the version record");
  return orvfuzz::ReadWhole(out);
}

const std::string& ThemeLibrary() {
  static const std::string bytes = MakeThemeLibrary();
  return bytes;
}

// Made once and never destroyed (tearing it down among Qt's own static destructors is not safe).
void MakeApplication() {
  static int argc = 1;
  static char name[] = "theme_fuzz";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(argc, argv);
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  MakeApplication();
  const std::string rest(orvfuzz::AsText(data + 1, size - 1));
  const int selector = data[0] % 4;
  const std::string& library = ThemeLibrary();
  plat::CreateDirectories(plat::FromUtf8(orvfuzz::ScratchPath("prog/Theme/Blue")));
  orvfuzz::WriteScratch("prog/Theme/Blue.ini", selector == 0 ? rest : std::string(kIni));
  orvfuzz::WriteScratch("prog/Theme/Blue.qss", selector == 1 ? rest : std::string(kQss));
  orvfuzz::WriteScratch("prog/Theme/Blue.rcc", selector >= 2 ? rest : library);
  const std::wstring program = plat::FromUtf8(orvfuzz::ScratchPath("prog"));

  const bool loaded = LoadThemeResources(program, selector == 3 ? &kMinimumThemeVersion : nullptr);
  FUZZ_REQUIRE(loaded == IsThemeLoaded(), "loaded state");
  if (selector == 0) FUZZ_REQUIRE(loaded, "a valid theme with any INI text loads");
  const std::wstring ini = plat::FromUtf8(orvfuzz::ScratchPath("prog/Theme/Blue.ini"));
  (void)ReadThemeInt(ini, L"PropertyGrid", L"crViewBack", -1);
  (void)ReadThemeInt(ini, L"propertygrid", L"CRHELPBACK", 7);
  if (loaded) {
    ApplySkin();
    (void)LoadThemeIcon(L"Open", 16);
    (void)LoadThemeTexture();
    (void)LoadThemeBitmap(L"Missing");
    std::string chart;
    (void)LoadChartAppearance(L"Bars", &chart);
    // Every entry of the registered library, as a directory listing reaches it.
    for (const QString& folder : {QStringLiteral(":/theme"), QStringLiteral(":/theme/icons"), QStringLiteral(":/")})
      (void)QDir(folder).entryList();
  }
  FreeThemeLibraries();
  ApplySkin();
  FUZZ_REQUIRE(!IsThemeLoaded(), "still loaded");
}

// A valid theme, and each of its files as the fuzzed one.
std::vector<std::string> FuzzSeeds() {
  return {std::string(1, '\0') + kIni, std::string(1, '\1') + kQss, std::string(1, '\2') + ThemeLibrary(),
          std::string(1, '\3') + ThemeLibrary()};
}
