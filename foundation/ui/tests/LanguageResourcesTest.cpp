/*
 * Checks language selection, satellite loading, the kit file search and the registry helpers
 * against real files in temporary folders. The fixture creates a program file with a version
 * record and points the registry at a folder of its own; tests add satellites, settings and locale
 * variables, call the loaders and compare the state. Probe asks the string table, so it shows
 * which satellite really serves texts. Several table-driven tests call SetUp and TearDown
 * themselves around each case, on top of the calls the framework makes, so both must stand being
 * repeated.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/ui/LanguageResources.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/StringTable.h"
#include "platform/version/VersionRecord.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kProbeId = 61500;
// kTexts is not named again: its definition supplies the "built-in" text that Probe is expected to
// give when no satellite is installed.
const plat::ui::NeutralTexts kTexts{{kProbeId, L"built-in"}};

struct Version {
  WORD a, b, c, d;
};
constexpr Version kProgramVersion{2, 930, 0, 7};
constexpr Version kOtherVersion{2, 930, 1, 0};

// A file carrying a version record of the version and language (the record is appended).
void WriteVersioned(const fs::path& path, const std::string& text, std::optional<Version> v, LANGID lang) {
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // record is appended.
  std::ofstream(path, std::ios::binary) << text;
  if (!v) return;
  const DWORD translations[] = {plat::MakeTranslation(lang, 0x04B0)};
  // A failed ASSERT leaves only this helper, so the test goes on after it.
  ASSERT_TRUE(plat::WriteVersionRecord(
      path.wstring(), {plat::MakeFixedFileInfo(v->a, v->b, v->c, v->d, v->a, v->b, v->c, v->d), translations, {}}));
}

// A language file whose probe string names the file.
void WriteLanguageFile(const fs::path& path, std::optional<Version> v, LANGID lang) {
  // VoxaJPN.res gets the line "61500=VoxaJPN.res", so the text Probe reads names its source.
  WriteVersioned(path, "[Strings]\n" + std::to_string(kProbeId) + "=" + path.filename().string() + "\n", v, lang);
}

std::wstring Probe() {
  std::wstring text;
  plat::ui::LoadString(kProbeId, text);
  return text;
}

std::wstring NameOf(const std::wstring& path) { return path.empty() ? L"" : fs::path(path).filename().wstring(); }

class LanguageResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str(), 1);
    m_dir = orvtest::MakeTempDir("prog");
    m_program = m_dir / "Voxa";
    // The literal is split after \x7F because a hex escape takes every hex digit that follows, and
    // the E of ELF is one.
    WriteVersioned(m_program, "\x7F" "ELF program", kProgramVersion, 0x0409);
    // Clears the locale variables of the machine running the tests, which would otherwise choose
    // the language in cases that set none.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
  }
  void TearDown() override {
    FreeLanguageLibraries();
    // FreeLanguageLibraries leaves the thread's language alone, and a leftover value would hide
    // the locale variables from the next case.
    SetThreadUILanguageDynamic(0);
  }
  static void SetLanguageSetting(HKEY root, const wchar_t* code) {
    ASSERT_TRUE(CRegistryEx(root, kLanguageKey, 1).WriteStringValue(L"strLanguage", code));
  }

  fs::path m_dir;
  fs::path m_program;
};

}  // namespace

// Each case lists the satellites present and the candidate that must win. 0x0809 tries ENG, then
// ENU through 0x0409. 0x0C04 tries ZHH, CHT and last CHS through 0x0004, so current ends as the
// neutral id. 0x0455 has no abbreviation and looks only for Voxa===.res, so ENU isn't taken as a
// substitute. When no candidate fits, current stays the requested language.
TEST_F(LanguageResourcesTest, CandidatesAndTheVersionRule) {
  struct File {
    const char* name;
    std::optional<Version> version;
  };
  struct Case {
    const char* what;
    LANGID language;
    std::vector<File> files;
    const wchar_t* satellite;  // loaded file, empty for none
    LANGID current;
  } cases[] = {
      {"same version", 0x0411, {{"VoxaJPN.res", kProgramVersion}}, L"VoxaJPN.res", 0x0411},
      {"exact locale first", 0x0809, {{"VoxaENG.res", kProgramVersion}, {"VoxaENU.res", kProgramVersion}},
       L"VoxaENG.res", 0x0809},
      {"default sublanguage second", 0x0809, {{"VoxaENU.res", kProgramVersion}}, L"VoxaENU.res", 0x0409},
      {"other version skipped", 0x0809, {{"VoxaENG.res", kOtherVersion}, {"VoxaENU.res", kProgramVersion}},
       L"VoxaENU.res", 0x0409},
      {"every candidate of another version", 0x0809,
       {{"VoxaENG.res", kOtherVersion}, {"VoxaENU.res", kOtherVersion}}, L"", 0x0809},
      {"no version record", 0x0411, {{"VoxaJPN.res", std::nullopt}}, L"", 0x0411},
      {"Spanish looks for ESN", 0x040A, {{"VoxaESN.res", kProgramVersion}}, L"VoxaESN.res", 0x040A},
      {"never for ESP", 0x040A, {{"VoxaESP.res", kProgramVersion}}, L"", 0x040A},
      {"neutral language last", 0x0C04, {{"VoxaCHS.res", kProgramVersion}}, L"VoxaCHS.res", 0x0004},
      {"unknown language", 0x0455, {{"VoxaENU.res", kProgramVersion}}, L"", 0x0455},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Files are stamped with the requested language, not their own; that changes nothing, since
    // LoadLanguageResources goes by file name and version, not by the stamped language.
    for (const File& f : c.files) WriteLanguageFile(m_dir / f.name, f.version, c.language);
    const bool loaded = LoadLanguageResources(m_program.wstring(), c.language, nullptr);
    EXPECT_EQ(loaded, *c.satellite != L'\0');
    EXPECT_EQ(NameOf(GetSatellitePath()), c.satellite);
    EXPECT_EQ(GetCurrentLanguage(), c.current);
    EXPECT_EQ(GetThreadUILanguageDynamic(), c.current);
    EXPECT_EQ(Probe(), loaded ? std::wstring(c.satellite) : L"built-in");
    ASSERT_EQ(GetSatelliteModule() != nullptr, loaded);
    TearDown();
    EXPECT_EQ(Probe(), L"built-in");
    EXPECT_EQ(GetCurrentLanguage(), 0);
    EXPECT_EQ(GetSatellitePath(), L"");
  }
}

TEST_F(LanguageResourcesTest, GivenVersionAndUnreadableSatellites) {
  WriteLanguageFile(m_dir / "VoxaJPN.res", Version{1, 0, 0, 0}, 0x0411);
  EXPECT_FALSE(LoadLanguageResources(m_program.wstring(), 0x0411, nullptr));
  EXPECT_TRUE(LoadLanguageResources(m_program.wstring(), 0x0411, L"1.0.0.0"));
  EXPECT_EQ(Probe(), L"VoxaJPN.res");

  // A second call replaces what the first loaded; a broken file is passed over.
  WriteVersioned(m_dir / "VoxaENG.res", "not a resource file\n", kProgramVersion, 0x0809);
  WriteLanguageFile(m_dir / "VoxaENU.res", kProgramVersion, 0x0409);
  // VoxaENG.res has the right version and passes that check, but fails to load, so the search goes
  // on to 0x0409.
  EXPECT_TRUE(LoadLanguageResources(m_program.wstring(), 0x0809, nullptr));
  EXPECT_EQ(NameOf(GetSatellitePath()), L"VoxaENU.res");
  EXPECT_EQ(Probe(), L"VoxaENU.res");
}

// An empty user value falls through to the machine's, but an unknown code doesn't: "zz" gives
// English although the machine says "de". "ZH-tw" shows that case is ignored.
TEST_F(LanguageResourcesTest, RegistrySettingWhenNoLanguageIsGiven) {
  struct Case {
    const wchar_t* user;     // null: no value
    const wchar_t* machine;  // null: no value
    LANGID current;
  } cases[] = {
      {nullptr, nullptr, 0x0409}, {nullptr, L"de", 0x0407}, {L"ja", L"de", 0x0411},
      {L"", L"fr", 0x040C},       {L"ZH-tw", nullptr, 0x0404}, {L"zz", L"de", 0x0409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.user ? "user set" : "no user") << ", "
                                    << (c.machine ? "machine set" : "no machine"));
    SetUp();
    if (c.user) SetLanguageSetting(HKEY_CURRENT_USER, c.user);
    if (c.machine) SetLanguageSetting(HKEY_LOCAL_MACHINE, c.machine);
    WriteLanguageFile(m_dir / "VoxaJPN.res", kProgramVersion, 0x0411);
    EXPECT_EQ(ReadUILanguageSetting(), c.current);
    LoadLanguageResources(m_program.wstring(), 0, nullptr);
    EXPECT_EQ(GetCurrentLanguage(), c.current);
    // Only a Japanese satellite exists, so the other languages must be kept as current without any
    // file loaded.
    EXPECT_EQ(NameOf(GetSatellitePath()), c.current == 0x0411 ? L"VoxaJPN.res" : L"");
    TearDown();
  }
}

// Startup takes the first source that gives a language: a satellite beside the program, then LANG,
// then the user's setting, the machine's, and English. "C.UTF-8" and "xx_YY" both map to 0, which
// passes the choice on to the registry.
TEST_F(LanguageResourcesTest, StartupLanguageSatelliteOverSystemLocaleOverSetting) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, LANGID>> satellites;  // beside the program, same version
    const char* lang;                                         // LANG
    const wchar_t* user;
    const wchar_t* machine;
    LANGID current;
    const wchar_t* satellite;
  } cases[] = {
      {"the installed satellite decides", {{"VoxaDEU.res", 0x0407}}, "ja_JP.UTF-8", L"fr", L"it", 0x0407,
       L"VoxaDEU.res"},
      {"the first one in name order", {{"voxaJPN.res", 0x0411}, {"VoxaDEU.res", 0x0407}}, "fr_FR", nullptr,
       nullptr, 0x0407, L"VoxaDEU.res"},
      {"none: the system locale", {}, "ja_JP.UTF-8", L"fr", L"it", 0x0411, L""},
      {"system names no language: the user setting", {}, "C.UTF-8", L"fr", L"it", 0x040C, L""},
      {"then the machine setting", {}, "C", nullptr, L"it", 0x0410, L""},
      {"then English", {}, nullptr, nullptr, nullptr, 0x0409, L""},
      {"unknown system language: the setting", {}, "xx_YY", L"fr", nullptr, 0x040C, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Here each file is stamped with its own language, because startup reads it from the version
    // record.
    for (const auto& [name, lang] : c.satellites) WriteLanguageFile(m_dir / name, kProgramVersion, lang);
    if (c.lang) ::setenv("LANG", c.lang, 1);
    if (c.user) SetLanguageSetting(HKEY_CURRENT_USER, c.user);
    if (c.machine) SetLanguageSetting(HKEY_LOCAL_MACHINE, c.machine);
    LoadStartupLanguageResources(m_program.wstring());
    EXPECT_EQ(GetCurrentLanguage(), c.current);
    EXPECT_EQ(NameOf(GetSatellitePath()), c.satellite);
    TearDown();
  }
  // A satellite of another version still names the language, but is not loaded.
  SetUp();
  WriteLanguageFile(m_dir / "VoxaDEU.res", kOtherVersion, 0x0407);
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  EXPECT_FALSE(LoadStartupLanguageResources(m_program.wstring()));
  EXPECT_EQ(GetCurrentLanguage(), 0x0407);
}

// LC_ALL beats LC_MESSAGES, which beats LANG; a language set on the thread beats them all.
TEST_F(LanguageResourcesTest, ThreadLanguageComesFromTheLocaleVariables) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    LANGID language;
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", 0x0407}, {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", 0x0411},
      {"ko_KR.UTF-8", "ja_JP.UTF-8", "de_DE", 0x0412}, {nullptr, nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.lcAll) ::setenv("LC_ALL", c.lcAll, 1);
    if (c.lcMessages) ::setenv("LC_MESSAGES", c.lcMessages, 1);
    if (c.lang) ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(GetThreadUILanguageDynamic(), c.language);
    SetThreadUILanguageDynamic(0x040C);
    EXPECT_EQ(GetThreadUILanguageDynamic(), 0x040C);
    TearDown();
  }
}

// For 0x0411 the suffixes are tried as jaJP, Ja, En. The files are added in the reverse order, so
// each new one must take over from the one before.
TEST_F(LanguageResourcesTest, KitLanguageFile) {
  const fs::path kit = m_dir / "kit";
  fs::create_directories(kit);
  const auto write = [&](const char* suffix, const char* text = "[Strings]\n1=kit\n") {
    std::ofstream(kit / (std::string("ToolkitPro.Resource") + suffix + ".res")) << text;
  };
  const auto loaded = [&](LANGID lang) {
    ResourceModulePtr module = LoadToolkitResourceDll(kit.wstring(), lang);
    return module ? NameOf(module->Path()) : L"";
  };
  EXPECT_EQ(loaded(0x0411), L"");
  write("En");
  EXPECT_EQ(loaded(0x0411), L"ToolkitPro.ResourceEn.res");
  EXPECT_EQ(loaded(0x0455), L"ToolkitPro.ResourceEn.res");
  write("Ja");
  EXPECT_EQ(loaded(0x0411), L"ToolkitPro.ResourceJa.res");
  write("jaJP");
  EXPECT_EQ(loaded(0x0411), L"ToolkitPro.ResourcejaJP.res");
  write("ZhTw", "broken");  // found but unreadable: the search ends there
  // 0x0C04 tries zhHK, which isn't there, then ZhTw; the readable En file must not be used in its
  // place.
  EXPECT_EQ(loaded(0x0C04), L"");
}

TEST_F(LanguageResourcesTest, KitFolderFromTheRegistry) {
  std::ofstream(m_dir / "ToolkitPro.ResourceJa.res") << "[Strings]\n1=beside the program\n";
  const fs::path root = m_dir / "kitroot";
  fs::create_directories(root);
  const auto kitFile = [] {
    ResourceModulePtr module = GetKitLanguageModule();
    return module ? module->Path() : L"";
  };

  LoadLanguageResources(m_program.wstring(), 0x0411, nullptr);
  EXPECT_EQ(kitFile(), (m_dir / "ToolkitPro.ResourceJa.res").wstring());

  // A root without the kit's version folder: still beside the program.
  ::setenv("ORV_KIT_ROOT", root.c_str(), 1);
  // The value holds a variable reference, so the version folder created below is found only if the
  // root is expanded.
  ASSERT_TRUE(CRegistryEx(HKEY_LOCAL_MACHINE, kKitResourcesKey, 1)
                  .WriteStringValue(L"strResourcesRootFolder", L"%ORV_KIT_ROOT%"));
  LoadLanguageResources(m_program.wstring(), 0x0411, nullptr);
  EXPECT_EQ(kitFile(), (m_dir / "ToolkitPro.ResourceJa.res").wstring());

  fs::create_directories(root / "18.6.1.0");
  std::ofstream(root / "18.6.1.0" / "ToolkitPro.ResourceJa.res") << "[Strings]\n1=kit folder\n";
  LoadLanguageResources(m_program.wstring(), 0x0411, nullptr);
  EXPECT_EQ(kitFile(), (root / "18.6.1.0" / "ToolkitPro.ResourceJa.res").wstring());

  // The user's folder overrides the machine's.
  ASSERT_TRUE(CRegistryEx(HKEY_CURRENT_USER, kKitResourcesKey, 1)
                  .WriteStringValue(L"strResourcesRootFolder", (m_dir / "missing").wstring()));
  // The user's folder doesn't exist, yet the machine's root isn't tried again; the search goes
  // back beside the program.
  LoadLanguageResources(m_program.wstring(), 0x0411, nullptr);
  EXPECT_EQ(kitFile(), (m_dir / "ToolkitPro.ResourceJa.res").wstring());
  ::unsetenv("ORV_KIT_ROOT");
}

TEST_F(LanguageResourcesTest, FindingFilesBesideTheProgram) {
  EXPECT_EQ(FindLanguageDll(m_program.wstring()), L"");
  // VoxaAAA.res would sort first, so finding VoxaDEU.RES proves that folders are skipped.
  fs::create_directories(m_dir / "VoxaAAA.res");  // a folder does not count
  std::ofstream(m_dir / "Voxa.cfg") << "";
  std::ofstream(m_dir / "voxaJPN.res") << "";
  std::ofstream(m_dir / "VoxaDEU.RES") << "";
  // Matching ignores case, and the name comes back as spelled on disk.
  EXPECT_EQ(FindLanguageDll(m_program.wstring()), (m_dir / "VoxaDEU.RES").wstring());
  // The program's own extension is not part of the name.
  EXPECT_EQ(FindLanguageDll((m_dir / "Voxa.bin").wstring()), (m_dir / "VoxaDEU.RES").wstring());

  std::ofstream(m_dir / "VoxaJPN.res") << "";
  std::ofstream(m_dir / "Voxa===.res") << "";
  EXPECT_EQ(GetSatelliteDllName(m_program.wstring(), 0x0411), (m_dir / "VoxaJPN.res").wstring());
  EXPECT_EQ(GetSatelliteDllName((m_dir / "Voxa.bin").wstring(), 0x0411), (m_dir / "VoxaJPN.res").wstring());
  EXPECT_EQ(GetSatelliteDllName(m_program.wstring(), 0x0455), (m_dir / "Voxa===.res").wstring());
  // VoxaDEU.RES is there, but this lookup asks for the exact name VoxaDEU.res, so the expected
  // result relies on a case-sensitive file system.
  EXPECT_EQ(GetSatelliteDllName(m_program.wstring(), 0x0407), L"");

  WriteVersioned(m_dir / "VoxaKOR.res", "", kProgramVersion, 0x0412);
  EXPECT_EQ(GetModuleLanguageId((m_dir / "VoxaKOR.res").wstring(), 0x0409), 0x0412);
  EXPECT_EQ(GetModuleLanguageId((m_dir / "VoxaJPN.res").wstring(), 0x0409), 0x0409);
  EXPECT_EQ(GetModuleLanguageId(L"", 0x0407), 0x0407);
}

TEST_F(LanguageResourcesTest, RegistryStringsExpandedOrNot) {
  CRegistryEx key(HKEY_CURRENT_USER, L"Software\\Halvex\\Test", 1);
  ::setenv("ORV_FOLDER", "/opt/kit", 1);
  ASSERT_TRUE(key.WriteStringValue(L"strShort", L"%ORV_FOLDER%/res"));
  ASSERT_TRUE(key.WriteStringValue(L"strLong", L"%ORV_FOLDER%/" + std::wstring(252, L'x')));
  // "/opt/kit/" is 9 characters, and 9 + 250 = 259 plus the terminating zero fills the buffer of
  // 260 exactly.
  ASSERT_TRUE(key.WriteStringValue(L"strFits", L"%ORV_FOLDER%/" + std::wstring(250, L'x')));
  const auto ex = [](const wchar_t* name) {
    return ReadRegistryStringEx(HKEY_CURRENT_USER, L"Software\\Halvex\\Test", name, L"%ORV_FOLDER%");
  };
  EXPECT_EQ(ex(L"strShort"), L"/opt/kit/res");
  // The default is expanded as well, not only a stored value.
  EXPECT_EQ(ex(L"strMissing"), L"/opt/kit");
  EXPECT_EQ(ex(L"strLong"), L"");  // 261 characters with the NUL
  EXPECT_EQ(ex(L"strFits").size(), 259u);
  EXPECT_EQ(ReadRegistryStringOpen(HKEY_CURRENT_USER, L"Software\\Halvex\\Test", L"strShort", L""),
            L"%ORV_FOLDER%/res");
  ::unsetenv("ORV_FOLDER");
}
