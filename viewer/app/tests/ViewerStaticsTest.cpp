// Settings read once at start, the built-in secrets and the application's data cipher.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "crypto/Crypto.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/app/ViewerStatics.h"

namespace {

using orvtest::SetRegistryDword;
using orvtest::SetRegistryString;
using orvtest::SetRegistryValue;
// The settings read here come from more than one key, so a value stored under the wrong one of
// these paths leaves the default in force. The implant database key lies beside the Orvella key,
// not below it.
constexpr const wchar_t* kStaticsSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr const wchar_t* kStaticsDebug = L"SOFTWARE\\Halvex\\Orvella\\Debug";
constexpr const wchar_t* kStaticsOverlay = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\ImplantOverlay";
constexpr const wchar_t* kStaticsImplantDb = L"SOFTWARE\\Halvex\\ImplantDB";

// Pins the value each setting takes when nothing is stored. It calls Read() and not Get(), because
// Get() keeps the values of its first call in the process and could hand back settings made under
// another test's registry.
TEST(ViewerStatics, DefaultsWithoutRegistryValues) {
  orvtest::ScopedRegistry registry;
  const CViewerStaticSettings s = CViewerStaticSettings::Read();
  EXPECT_FALSE(s.bAllowChangeRootFolder);
  EXPECT_EQ(s.iChangeContrastThreshold, 12);
  EXPECT_EQ(s.iMaxCustomMenuItems, 15);
  EXPECT_EQ(s.iRotationThreshold, 1u);
  EXPECT_DOUBLE_EQ(s.dCoincidenceThresholdModifier, 0.5);
  EXPECT_EQ(s.strCustomImplantDatabasePath, L"");
  EXPECT_EQ(s.strImplantDatabasePath, L"");
  EXPECT_EQ(s.strImplantTextboxFormat, L"L:%.2fmm\r\nD:%.2fmm");
  EXPECT_EQ(s.strImplantTextboxFormat2, L"L:%.2fmm\r\nD:%.2fx%.2fmm");
}

// One row of the table below: store writes the registry values, then check gets the settings read
// after that. The name only labels a failure.
struct StaticsCase {
  const char* name;
  std::function<void()> store;
  std::function<void(const CViewerStaticSettings&)> check;
};

// The four bytes of v as they lie in memory, low byte first on a little-endian machine: 0x100
// gives 00 01 00 00. The explicit length keeps the zero bytes, so joining two results gives eight
// bytes and adding "x" gives five.
std::string Le32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Each row fixes one rule on where a setting may be stored, which root wins, what width of data
// counts, or how a value out of range is pulled back.
TEST(ViewerStatics, MachineAndUserTable) {
  // The value goes in as an unsigned DWORD, so -5 is stored as 0xFFFFFFFB. The rows expect 1 for
  // it, which holds only if the reader takes it as signed before applying the lower bound.
  auto menu = [](plat::HKEY root, DWORD value) { SetRegistryDword(root, kStaticsSettings, L"iMaxCustomMenuItems", value); };
  auto menuIs = [](int expected) {
    // The expected number is captured by value because the check runs long after menuIs has
    // returned.
    return [expected](const CViewerStaticSettings& s) { EXPECT_EQ(s.iMaxCustomMenuItems, expected); };
  };
  // For the DWORD settings the width decides and not the registry type: four binary bytes are
  // accepted, two or eight count as missing. The string "7" with its terminator is the bytes 37 00
  // 00 00, hence 0x37 and not 7. The switch stored as 0x100 has a zero low byte, so it reads as
  // true only if all four bytes are looked at.
  const std::vector<StaticsCase> cases = {
      {"menu items 0 under HKCU", [&] { menu(HKEY_CURRENT_USER, 0); }, menuIs(1)},
      {"menu items -5 under HKCU", [&] { menu(HKEY_CURRENT_USER, DWORD(-5)); }, menuIs(1)},
      {"menu items 0 under HKLM alone", [&] { menu(HKEY_LOCAL_MACHINE, 0); }, menuIs(1)},
      {"menu items -5 under HKLM alone", [&] { menu(HKEY_LOCAL_MACHINE, DWORD(-5)); }, menuIs(1)},
      {"menu items 7 under HKLM alone", [&] { menu(HKEY_LOCAL_MACHINE, 7); }, menuIs(7)},
      {"menu items HKLM 7, HKCU 20", [&] { menu(HKEY_LOCAL_MACHINE, 7); menu(HKEY_CURRENT_USER, 20); }, menuIs(20)},
      {"menu items HKLM 7, HKCU -5", [&] { menu(HKEY_LOCAL_MACHINE, 7); menu(HKEY_CURRENT_USER, DWORD(-5)); }, menuIs(1)},
      {"root-folder switch under HKLM only is not seen",
       [] { SetRegistryDword(HKEY_LOCAL_MACHINE, kStaticsDebug, L"bAllowChangeRootFolder", 1); },
       [](const CViewerStaticSettings& s) { EXPECT_FALSE(s.bAllowChangeRootFolder); }},
      {"root-folder switch as 4 binary bytes",
       [] { SetRegistryValue(HKEY_CURRENT_USER, kStaticsDebug, L"bAllowChangeRootFolder", plat::REG_BINARY, Le32(0x100)); },
       [](const CViewerStaticSettings& s) { EXPECT_TRUE(s.bAllowChangeRootFolder); }},
      {"root-folder switch of 8 bytes counts as missing",
       [] { SetRegistryValue(HKEY_CURRENT_USER, kStaticsDebug, L"bAllowChangeRootFolder", plat::REG_QWORD, Le32(1) + Le32(0)); },
       [](const CViewerStaticSettings& s) { EXPECT_FALSE(s.bAllowChangeRootFolder); }},
      {"root-folder switch of 2 bytes counts as missing",
       [] { SetRegistryValue(HKEY_CURRENT_USER, kStaticsDebug, L"bAllowChangeRootFolder", plat::REG_BINARY, std::string("\x01\x00", 2)); },
       [](const CViewerStaticSettings& s) { EXPECT_FALSE(s.bAllowChangeRootFolder); }},
      {"contrast threshold: too long in the native view, four bytes in the 32-bit view",
       [] {
         // Five bytes do not fit a DWORD, so this value is passed over and the one under
         // Wow6432Node is used: the result is 30, neither 5 nor the default 12.
         SetRegistryValue(HKEY_CURRENT_USER, kStaticsSettings, L"iChangeContrastThreshold", plat::REG_BINARY, Le32(5) + "x");
         SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Wow6432Node\\Halvex\\Orvella\\Settings", L"iChangeContrastThreshold", 30);
       },
       [](const CViewerStaticSettings& s) { EXPECT_EQ(s.iChangeContrastThreshold, 30); }},
      {"contrast threshold from a one-character string: its four bytes",
       [] { SetRegistryString(HKEY_CURRENT_USER, kStaticsSettings, L"iChangeContrastThreshold", L"7"); },
       [](const CViewerStaticSettings& s) { EXPECT_EQ(s.iChangeContrastThreshold, 0x37); }},
      {"contrast threshold: the machine's when the user has none, else the user's",
       [] { SetRegistryDword(HKEY_LOCAL_MACHINE, kStaticsSettings, L"iChangeContrastThreshold", 20); },
       [](const CViewerStaticSettings& s) { EXPECT_EQ(s.iChangeContrastThreshold, 20); }},
      {"contrast threshold: user 4 over machine 20",
       [] {
         // Both roots hold a usable value, so the row shows precedence: the user's 4 wins over the
         // machine's 20.
         SetRegistryDword(HKEY_LOCAL_MACHINE, kStaticsSettings, L"iChangeContrastThreshold", 20);
         SetRegistryDword(HKEY_CURRENT_USER, kStaticsSettings, L"iChangeContrastThreshold", 4);
       },
       [](const CViewerStaticSettings& s) { EXPECT_EQ(s.iChangeContrastThreshold, 4); }},
      {"rotation threshold under HKCU only",
       [] {
         // Neither value may count: 9 is under the machine root, 8 under another subkey. The
         // default 1 must remain.
         SetRegistryDword(HKEY_LOCAL_MACHINE, kStaticsSettings, L"iRotationThreshold", 9);
         SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Other", L"iRotationThreshold", 8);
       },
       [](const CViewerStaticSettings& s) { EXPECT_EQ(s.iRotationThreshold, 1u); }},
      {"coincidence factor: machine text",
       [] { SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsSettings, L"dCoincidenceThresholdModifier", L"0.75"); },
       [](const CViewerStaticSettings& s) { EXPECT_DOUBLE_EQ(s.dCoincidenceThresholdModifier, 0.75); }},
      {"coincidence factor: negative user value becomes 0",
       [] {
         // The machine value is there to tell two outcomes apart: a negative user value is raised
         // to 0 and does not fall back to 0.75.
         SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsSettings, L"dCoincidenceThresholdModifier", L"0.75");
         SetRegistryString(HKEY_CURRENT_USER, kStaticsSettings, L"dCoincidenceThresholdModifier", L"-1.5");
       },
       [](const CViewerStaticSettings& s) { EXPECT_DOUBLE_EQ(s.dCoincidenceThresholdModifier, 0.0); }},
      {"text-box formats: user over machine, second from the machine",
       [] {
         // The two formats are settled separately: the user's U1 replaces only the first, and the
         // second still comes from the machine.
         SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsOverlay, L"strImplantTextboxFormat", L"M1");
         SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsOverlay, L"strImplantTextboxFormat2", L"M2");
         SetRegistryString(HKEY_CURRENT_USER, kStaticsOverlay, L"strImplantTextboxFormat", L"U1");
       },
       [](const CViewerStaticSettings& s) {
         EXPECT_EQ(s.strImplantTextboxFormat, L"U1");
         EXPECT_EQ(s.strImplantTextboxFormat2, L"M2");
       }},
      {"implant database paths: machine only, expanded",
       [] {
         // The variable is expanded when the settings are read, giving /srv/implants/db. The
         // user's custom path is ignored, so that setting stays empty.
         SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsImplantDb, L"strImplantDatabasePath", L"%ORV_STATICS_DB%/db");
         SetRegistryString(HKEY_CURRENT_USER, kStaticsImplantDb, L"strCustomImplantDatabasePath", L"/user/db");
       },
       [](const CViewerStaticSettings& s) {
         EXPECT_EQ(s.strImplantDatabasePath, L"/srv/implants/db");
         EXPECT_EQ(s.strCustomImplantDatabasePath, L"");
       }},
      {"implant database path longer than 260 characters expanded is empty",
       [] {
         // The variable expands to 13 characters; with the slash and 246 letters that makes 260.
         SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsImplantDb, L"strImplantDatabasePath",
                           L"%ORV_STATICS_DB%/" + std::wstring(246, L'a'));  // 260 characters: no room for the zero
         SetRegistryString(HKEY_LOCAL_MACHINE, kStaticsImplantDb, L"strCustomImplantDatabasePath",
                           L"%ORV_STATICS_DB%/" + std::wstring(245, L'a'));  // 259 characters fit
       },
       [](const CViewerStaticSettings& s) {
         EXPECT_EQ(s.strImplantDatabasePath, L"");
         EXPECT_EQ(s.strCustomImplantDatabasePath.size(), 259u);
       }},
  };
  // Set before the loop and kept until the test ends, since the path rows need the variable while
  // Read() runs.
  orvtest::ScopedEnv env("ORV_STATICS_DB", "/srv/implants");
  for (const StaticsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row and before store(), so that no value of an earlier row can decide a
    // later one.
    orvtest::ScopedRegistry registry;
    c.store();
    c.check(CViewerStaticSettings::Read());
  }
}

TEST(ViewerStatics, ReadOnceForTheProcess) {
  orvtest::ScopedRegistry registry;
  SetRegistryDword(HKEY_CURRENT_USER, kStaticsSettings, L"iRotationThreshold", 4);
  const CViewerStaticSettings& first = CViewerStaticSettings::Get();
  // Copied out, because first refers to the shared object and a later comparison through it would
  // compare the value with itself. It is not expected to be 4: an earlier Get() in this process
  // may already have fixed another value.
  const DWORD seen = first.iRotationThreshold;
  // One more than the value seen, so the registry surely differs from the shared object whatever
  // that holds.
  SetRegistryDword(HKEY_CURRENT_USER, kStaticsSettings, L"iRotationThreshold", seen + 1);
  EXPECT_EQ(&CViewerStaticSettings::Get(), &first);
  EXPECT_EQ(CViewerStaticSettings::Get().iRotationThreshold, seen) << "a change shows at the next start";
  EXPECT_EQ(CViewerStaticSettings::Read().iRotationThreshold, seen + 1);
}

// True for text made of GUIDs joined by '-' (with a leading '-' when asked).
bool IsGuidChain(const std::string& text, int guids, bool leadingDash) {
  std::string rest = text;
  if (leadingDash) {
    if (rest.empty() || rest[0] != '-') return false;
    rest.erase(0, 1);
  }
  // Each GUID has 36 characters and a dash stands between neighbours: three make 110, two make 73.
  // This check also keeps the indexing below within the text.
  if (rest.size() != std::size_t(36 * guids + guids - 1)) return false;
  for (int g = 0; g < guids; ++g) {
    // GUIDs start every 37 characters, at 0, 37, 74 and so on, the extra one being the joining
    // dash.
    const std::string guid = rest.substr(std::size_t(37 * g), 36);
    for (std::size_t i = 0; i < guid.size(); ++i) {
      // The dashes inside a GUID split it into groups of 8, 4, 4, 4 and 12 hexadecimal digits.
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash ? guid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(guid[i]))) return false;
    }
    // The joining dash after GUID g, at 36, 73 and so on. The last GUID has none, and looking for
    // one would run past the text.
    if (g + 1 < guids && rest[std::size_t(37 * g + 36)] != '-') return false;
  }
  return true;
}

TEST(BuiltInSecrets, DefaultsAndMachineSettings) {
  orvtest::ScopedRegistry registry;
  // Taken before anything is stored, so it is the built-in key that the later steps compare with.
  const std::string key = app::GetRecordKeyBytes();
  ASSERT_EQ(key.size(), 17u) << "16 characters and the terminating zero";
  EXPECT_EQ(key.back(), '\0');
  // The first zero is the terminator, so the 16 characters before it hold none.
  EXPECT_EQ(key.find('\0'), 16u);
  EXPECT_TRUE(IsGuidChain(app::GetNoticePassPhrase(), 3, false));
  EXPECT_EQ(app::GetNoticePassPhrase().size(), 110u);
  EXPECT_TRUE(IsGuidChain(app::GetDataPassPhrase(), 2, true));
  EXPECT_EQ(app::GetDataPassPhrase(), MFC::kDefaultDataPassPhrase);

  // User values are not secrets' settings; machine values replace the built-in texts.
  SetRegistryString(HKEY_CURRENT_USER, app::kSecretsKey, app::kRecordKeyValue, L"user-key");
  EXPECT_EQ(app::GetRecordKeyBytes(), key);
  // The getters have been called already in this process, so the changed results below also show
  // that they look at the registry on each call.
  SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kRecordKeyValue, L"abc");
  SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kNoticePassPhraseValue, L"notice");
  SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kDataPassPhraseValue, L"data");
  // The length 4 keeps the terminating zero, which a plain literal would drop. A shorter key is
  // not filled up to 16 characters, and the pass phrases come back without a zero.
  EXPECT_EQ(app::GetRecordKeyBytes(), std::string("abc\0", 4));
  EXPECT_EQ(app::GetNoticePassPhrase(), "notice");
  EXPECT_EQ(app::GetDataPassPhrase(), "data");
  SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kRecordKeyValue, L"");
  EXPECT_EQ(app::GetRecordKeyBytes(), key) << "an empty setting keeps the built-in key";
}

TEST(ViewerStatics, AppDataCipherUsesTheDataPassPhrase) {
  orvtest::ScopedRegistry registry;
  plat::CByteArray cipherText;
  ASSERT_TRUE(GetAppDataCipher().EncryptString(L"implant data", cipherText));
  // The reader is built from the constant itself, so decryption succeeds only if the application's
  // cipher was set up with that same phrase.
  MFC::CCrypto reader(MFC::kDefaultDataPassPhrase);
  std::wstring plain;
  ASSERT_TRUE(reader.DecryptString(cipherText, plain));
  EXPECT_EQ(plain, L"implant data");
  // Both calls must give the same object: the cipher is shared, not made per call.
  EXPECT_EQ(&GetAppDataCipher(), &GetAppDataCipher());
}

}  // namespace
