// Client registry settings: the CT data roots of the per-user general key and the two log
// channels of the library.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>

#include "datamgmt/KorvolinkLogs.h"
#include "datamgmt/KorvolinkSettings.h"
#include "datamgmt/RegistryGeneral.h"
#include "foundation/SmartLog.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using orvtest::SetRegistryDword;
using orvtest::SetRegistryString;

TEST(KlaRegistryGeneral, RootListFollowsTheNumberedValues) {
  const auto dataHome = orvtest::MakeTempDir("kla-data-home");
  // Needed by the first row: without a strDataDirectory value the first root is derived from this
  // variable.
  const orvtest::ScopedEnv xdg("XDG_DATA_HOME", dataHome.c_str());
  // The list starts with strDataDirectory and goes on with the numbers from 2 until a value is
  // missing or empty. In the fourth row the gap at 3 hides strDataDirectory4. The first entry is
  // exempt from that rule: when missing it becomes the default folder, when empty it stays as an
  // empty entry and the list continues.
  const struct {
    const char* name;
    std::vector<std::pair<std::wstring, std::wstring>> values;
    std::vector<std::wstring> roots;
  } cases[] = {
      {"no primary value", {{L"strDataDirectory2", L"/r2"}}, {orvtest::W(dataHome / "halvex" / "zrk_data"), L"/r2"}},
      {"three roots", {{L"strDataDirectory", L"/r1"}, {L"strDataDirectory2", L"/r2"}, {L"strDataDirectory3", L"/r3"}},
       {L"/r1", L"/r2", L"/r3"}},
      {"list ends at an empty 2", {{L"strDataDirectory", L"/r1"}, {L"strDataDirectory2", L""}, {L"strDataDirectory3", L"/r3"}},
       {L"/r1"}},
      {"list ends at a missing 3", {{L"strDataDirectory", L"/r1"}, {L"strDataDirectory2", L"/r2"}, {L"strDataDirectory4", L"/r4"}},
       {L"/r1", L"/r2"}},
      {"empty primary stays first", {{L"strDataDirectory", L""}, {L"strDataDirectory2", L"/r2"}}, {L"", L"/r2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One registry per row, otherwise a strDataDirectory3 from an earlier row would lengthen the
    // list of a later one.
    const orvtest::ScopedRegistry registry;
    SetRegistryDword(HKEY_CURRENT_USER, korvo::kGeneralKey, L"imsWaitTimeForCtTaskId2DirectoryCacheUpdate", 100);
    for (const auto& [name, value] : c.values) SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, name, value);
    // The list is read once through the base part of the derived settings and once from a plain
    // base object; both have to agree.
    const CRegistryGeneral_ZRKDForCT forCt;
    const CRegistryGeneral_ZRKD& general = forCt;
    EXPECT_EQ(general.GetvectstrAllCtTaskRootDirectories(), c.roots);
    EXPECT_EQ(CRegistryGeneral_ZRKD().GetvectstrAllCtTaskRootDirectories(), c.roots);
  }
}

// Windows drive-letter defaults land below the user's data folder, whatever the drive and separators.
TEST(KlaRegistryGeneral, DriveDefaultsLieBelowTheDataHome) {
  // The drive and its separator are dropped, backslashes become slashes and the rest goes below
  // "halvex". So "e:/a\b\" gives "a/b/" there, with the trailing separator kept, and a slash at
  // the end of XDG_DATA_HOME is not doubled. The drive letter leaves no trace in the result.
  const struct {
    const char* name;
    const char* xdgDataHome;
    const char* home;
    const wchar_t* windowsPath;
    std::wstring folder;
  } cases[] = {
      {"data root", "/xdg/share", "/home/u", L"D:\\zrk_data", L"/xdg/share/halvex/zrk_data"},
      {"lower-case drive, mixed separators", "/xdg/share/", "/home/u", L"e:/a\\b\\", L"/xdg/share/halvex/a/b/"},
      {"drive root", "/xdg/share", "/home/u", L"D:\\", L"/xdg/share/halvex"},
      {"no XDG_DATA_HOME", nullptr, "/home/u", L"D:\\zrk_data", L"/home/u/.local/share/halvex/zrk_data"},
      {"neither variable", nullptr, nullptr, L"D:\\zrk_data", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // XDG_DATA_HOME is preferred and HOME with ".local/share" comes second. With neither the
    // result is empty, not a relative path.
    const orvtest::ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    const orvtest::ScopedEnv home("HOME", c.home);
    EXPECT_EQ(korvo::LocalFolderOfDriveDefault(c.windowsPath), c.folder);
  }
}

TEST(KlaRegistryGeneral, EmptyPrimaryRootIsLogged) {
  const orvtest::ScopedRegistry registry;
  const auto folder = orvtest::MakeTempDir("kla-reg-log");
  // Channel 0 belongs to the process, so an earlier test may have opened it already. It is opened
  // here just when that has not happened, which lets this test run alone or after others.
  if (CSmartLog_::GetFilePath(0).empty())
    CSmartLog_::GetiLogFileAccessKey(orvtest::W(folder / "reg.log"), "KlaRegistryTest", L"", false, false, false);
  // The file may hold text from before, so the search below starts at this offset.
  const std::size_t before = orvtest::ReadFile(CSmartLog_::GetFilePath(0)).size();
  // The value has to be present and empty: a missing one would be replaced by the default folder
  // and log nothing of the kind.
  SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory", L"");
  EXPECT_EQ(CRegistryGeneral_ZRKD().GetstrFullPathCtDataRootDirectory(), L"");
  const std::string text = orvtest::ReadFile(CSmartLog_::GetFilePath(0)).substr(before);
  EXPECT_NE(text.find("|KdHl |"), std::string::npos) << text;
  EXPECT_NE(text.find("CRegistryGeneral_ : strDataDirectory is empty!"), std::string::npos) << text;
}

TEST(KlaRegistryGeneral, MissingKeyAndWrongTypeThrowTheirTexts) {
  const orvtest::ScopedRegistry registry;
  // Puts a neighbouring key in place, so the error is about the General key and not about an empty
  // registry.
  SetRegistryString(HKEY_CURRENT_USER, L"Software\\Halvex\\zrkd_v1.1\\Other", L"x", L"y");
  try {
    // A missing key is reported by the constructor. The exceptions are std::string objects, so a
    // handler for std::exception would not catch them.
    CRegistryGeneral_ZRKD general;
    ADD_FAILURE() << "no exception";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "Can't find registry key : Software\\Halvex\\zrkd_v1.1\\General");
  }
  SetRegistryDword(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory", 5);
  // Outside the try block because construction succeeds here: the wrong type is noticed when the
  // list is read.
  const CRegistryGeneral_ZRKD general;
  try {
    general.GetvectstrAllCtTaskRootDirectories();
    ADD_FAILURE() << "no exception";
  } catch (const std::string& text) {
    EXPECT_TRUE(text.ends_with("dwType is not REG_SZ nor REG_EXPAND_SZ!")) << text;
  }
}

// A log file whose last line carries the stamp of the given day (days before now).
void KlaWriteDatedLog(const std::filesystem::path& path, int daysAgo) {
  // The file itself is created now, so its modification time is recent whatever daysAgo says. A
  // clean-up that removes it must have gone by the stamp in the text.
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y/%m/%d-%H:%M:%S", &tm);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << stamp << ".000 000001-000001|Kl01|      old line\n";
}

TEST(KlaLogChannels, FacadeChannelLiesInTheApplicationFolder) {
  const struct {
    const wchar_t* application;
    const char* folder;
  } cases[] = {{L"SLNR", "SLNR"}, {L"", "MISC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const orvtest::ScopedRegistry registry;
    const auto root = orvtest::MakeTempDir("kla-facade-log");
    // The configured path names no application; the channel puts its folder in between, so
    // logs/korvo.log becomes logs/SLNR/korvo.log.
    SetRegistryString(HKEY_LOCAL_MACHINE, korvo::kClientLogsKey, L"strLogFilePath", orvtest::W(root / "logs" / "korvo.log"));
    // With 10 days to keep, the file of 12 days has to go and the one of 8 days has to stay.
    // Neither lies on the limit itself, so the time of day does not decide the outcome.
    SetRegistryDword(HKEY_LOCAL_MACHINE, korvo::kClientLogsKey, L"dwDayKeep", 10);
    KlaWriteDatedLog(root / "logs" / c.folder / "korvo_old.log", 12);
    KlaWriteDatedLog(root / "logs" / c.folder / "korvo_recent.log", 8);
    // The clean-up happens while the channel is opened, so the two dated files have to exist
    // before this call.
    const int iChannel = korvo::OpenFacadeLogChannel(c.application);
    ASSERT_GE(iChannel, 0);
    // In the second pass the name has been used before, with another folder. The lookup has to
    // give the channel just opened.
    EXPECT_EQ(CSmartLog_::GetLogChannelId("CKorvolink"), iChannel);
    EXPECT_EQ(std::filesystem::path(CSmartLog_::GetBasePath(iChannel)), root / "logs" / c.folder / "korvo.log");
    EXPECT_FALSE(std::filesystem::exists(root / "logs" / c.folder / "korvo_old.log"));
    EXPECT_TRUE(std::filesystem::exists(root / "logs" / c.folder / "korvo_recent.log"));
  }
}

TEST(KlaLogChannels, CacheServiceChannelCreatesItsFolderAndKeepsItsDays) {
  const orvtest::ScopedRegistry registry;
  const auto root = orvtest::MakeTempDir("kla-cache-log");
  // This channel has no application folder: the log lies exactly where the setting says.
  SetRegistryString(HKEY_LOCAL_MACHINE, korvo::kCacheLogsKey, L"strLogFilePath", orvtest::W(root / "a" / "b" / "cache.log"));
  // The cache service reads its days from a value with another name than the facade's dwDayKeep.
  // The files of 11 and 9 days lie on either side of the limit.
  SetRegistryDword(HKEY_LOCAL_MACHINE, korvo::kCacheLogsKey, L"iDayLogMaintainPeriod", 10);
  KlaWriteDatedLog(root / "a" / "b" / "cache_old.log", 11);
  KlaWriteDatedLog(root / "a" / "b" / "cache_recent.log", 9);
  const int iChannel = korvo::OpenCacheServiceLogChannel();
  ASSERT_GE(iChannel, 0);
  EXPECT_EQ(CSmartLog_::GetLogChannelId("CtTaskDirectoryCache"), iChannel);
  EXPECT_TRUE(std::filesystem::is_directory(root / "a" / "b"));
  EXPECT_FALSE(std::filesystem::exists(root / "a" / "b" / "cache_old.log"));
  EXPECT_TRUE(std::filesystem::exists(root / "a" / "b" / "cache_recent.log"));
}

TEST(KlaLogChannels, EmptyPathRegistersNothing) {
  // With nothing in the registry there is no log path. Both functions then return -1 instead of a
  // channel number, so callers have to expect a negative value.
  const orvtest::ScopedRegistry registry;
  EXPECT_EQ(korvo::OpenFacadeLogChannel(L"SLNR"), -1);
  EXPECT_EQ(korvo::OpenCacheServiceLogChannel(), -1);
}

}  // namespace
