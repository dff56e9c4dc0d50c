/*
 * Checks that RegisterLogFromRegistry turns a program's machine key into a log channel and purges
 * that channel's old files. The first test stores path and day limit, plants two aged logs and
 * inspects channel and folder; the second expects -1 without a configured path.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/LogSetup.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {
// The age lies only in the stamp inside the line; the file itself is new on disk.
void WriteOldLog(const fs::path& p, int ageDays) {
  const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(ageDays) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d-%H:%M:%S.000", &tm);
  std::ofstream(p, std::ios::binary) << stamp << " 000001-000001|ABCD | x\r\n";
}
}  // namespace

TEST(LogSetup, ChannelFromTheMachineKeyWithPurge) {
  const fs::path dir = orvtest::MakeTempDir("logsetup");
  ::setenv("ORVELLA_LOGSETUP_DIR", dir.c_str(), 1);
  const std::wstring key = L"SOFTWARE\\Halvex\\LogSetupTest";
  {
    // Type 1 opens the key for writing.
    CRegistryEx reg(HKEY_LOCAL_MACHINE, key, 1);
    // The variable must be expanded and the backslashes turned into separators for the base path
    // below to match.
    ASSERT_TRUE(reg.WriteStringValue(L"strSystemLogPath", L"%ORVELLA_LOGSETUP_DIR%\\logs\\App"));
    ASSERT_TRUE(reg.WriteInt(L"iLogDays", 10));
  }
  fs::create_directories(dir / "logs");
  // With a limit of 10 days, 11 must go and 9 must stay.
  WriteOldLog(dir / "logs" / "App_old.log", 11);
  WriteOldLog(dir / "logs" / "App_new.log", 9);
  const int ch = RegisterLogFromRegistry(key, "LogSetupTest");
  ASSERT_GE(ch, 0);
  EXPECT_EQ(CSmartLog_::GetLogChannelId("LogSetupTest"), ch);
  EXPECT_EQ(CSmartLog_::GetBasePath(ch), plat::FromUtf8((dir / "logs" / "App").string()));
  EXPECT_TRUE(fs::exists(plat::ToUtf8(CSmartLog_::GetFilePath(ch))));
  EXPECT_FALSE(fs::exists(dir / "logs" / "App_old.log"));
  EXPECT_TRUE(fs::exists(dir / "logs" / "App_new.log"));
}

TEST(LogSetup, NoPathLeavesLoggingOff) {
  EXPECT_EQ(RegisterLogFromRegistry(L"SOFTWARE\\Halvex\\NoSuchProgram", "NoSuchProgram"), -1);
  EXPECT_EQ(CSmartLog_::GetLogChannelId("NoSuchProgram"), -1);
}
