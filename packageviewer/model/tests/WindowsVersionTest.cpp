/*
 * Feeds hand-made version records to a class with static state and checks the codes, names and
 * yes/no answers it gives back. The table-driven tests load a record with Initialize and then read
 * the static getters, so the record fed last stays in force until the next call. The last test
 * loads the system's own record instead and expects it to report version 6.1 on platform 2. The
 * tests can run in any order because the fixture reloads that record after each one.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "packageviewer/model/WindowsVersion.h"

using pellar::CWindowsVersion;

namespace {

// Zero-fills the record first, so the product type and suite mask stay 0 unless a test sets them
// afterwards.
plat::OSVERSIONINFOEXW Record(DWORD platform, DWORD major, DWORD minor, DWORD build, const wchar_t* csd = L"") {
  plat::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  info.dwPlatformId = platform;
  info.dwMajorVersion = major;
  info.dwMinorVersion = minor;
  info.dwBuildNumber = build;
  // Pads the rest of the 128 characters with zeros; a text of 128 characters or more would be
  // stored without a terminator.
  std::wcsncpy(info.szCSDVersion, csd, 128);
  return info;
}

// Puts the system's record back for the tests that follow.
struct WindowsVersionTest : ::testing::Test {
  // GoogleTest runs this after a failed expectation too, so a fed record never reaches the next
  // test.
  void TearDown() override { CWindowsVersion::Initialize(); }
};

}  // namespace

TEST_F(WindowsVersionTest, CodesAndNamesOfFedRecords) {
  // The rows sit on both sides of the build limits: 949 is still unknown and 950 is the first
  // Windows 95, just as 1997 and 1998 part unknown from Windows 98. Version 6.1 also expects code
  // 0, so an unknown name doesn't mean an old system.
  const struct {
    DWORD platform, major, minor, build;
    int code;
    const wchar_t* name;
  } cases[] = {
      {1, 4, 0, 949, 0, L"unknown Windows version"},
      {1, 4, 0, 950, 1, L"Windows 95"},
      {1, 4, 3, 1080, 2, L"Windows 95 SP1"},
      {1, 4, 0, 1081, 3, L"Windows 95 OSR2"},
      {1, 4, 10, 1997, 0, L"unknown Windows version"},
      {1, 4, 10, 1998, 4, L"Windows 98"},
      {1, 4, 10, 2182, 5, L"Windows 98 SP1"},
      {1, 4, 10, 2222, 6, L"Windows 98 SE"},
      // Only the low word of the build number counts (9x keeps the version in the high word).
      {1, 4, 10, 0x040A0000u | 2222u, 6, L"Windows 98 SE"},
      {1, 4, 90, 3000, 7, L"Windows ME"},
      {1, 4, 50, 3000, 0, L"unknown Windows version"},
      {2, 3, 51, 1057, 101, L"Windows NT 3.51"},
      {2, 4, 0, 1381, 102, L"Windows NT 4"},
      {2, 5, 0, 2195, 103, L"Windows 2000"},
      {2, 5, 1, 2600, 104, L"Windows XP"},
      {2, 5, 2, 3790, 105, L"Windows Server 2003"},
      {2, 6, 1, 7601, 0, L"unknown Windows version"},
      {3, 9, 9, 1, 201, L"Windows CE"},
      {0, 3, 1, 1, 0, L"unknown Windows version"},
  };
  for (const auto& c : cases) {
    CWindowsVersion::Initialize(Record(c.platform, c.major, c.minor, c.build));
    // All rows share this one line, so the streamed platform, version and build tell which row
    // failed.
    EXPECT_EQ(CWindowsVersion::GetVersionCode(), c.code) << c.platform << " " << c.major << "." << c.minor << " " << c.build;
    EXPECT_EQ(CWindowsVersion::GetVersionName(), c.name) << c.build;
  }
}

TEST_F(WindowsVersionTest, Tests) {
  // The first two answers are lower limits and the last two are exact matches: 5.2 is 2000 or
  // later, XP or later and Server 2003, but not XP.
  const struct {
    plat::OSVERSIONINFOEXW info;
    bool w2000, xpOrLater, server2003, xp;
  } cases[] = {
      {Record(2, 6, 1, 7601), true, true, false, false},
      {Record(2, 10, 0, 19045), true, true, false, false},
      {Record(2, 5, 0, 2195), true, false, false, false},
      {Record(2, 5, 1, 2600), true, true, false, true},
      {Record(2, 5, 2, 3790), true, true, true, false},
      {Record(2, 4, 0, 1381), false, false, false, false},
      {Record(1, 4, 90, 3000), false, false, false, false},
      {Record(1, 6, 1, 7601), false, false, false, false},  // not NT
      {plat::OSVERSIONINFOEXW{}, false, false, false, false},
  };
  for (const auto& c : cases) {
    CWindowsVersion::Initialize(c.info);
    // The trace is added to every failure in this scope, so the four expectations need no text of
    // their own.
    SCOPED_TRACE(testing::Message() << c.info.dwPlatformId << " " << c.info.dwMajorVersion << "." << c.info.dwMinorVersion);
    EXPECT_EQ(CWindowsVersion::IsWindows2000OrLater(), c.w2000);
    EXPECT_EQ(CWindowsVersion::IsXPOrLater(), c.xpOrLater);
    EXPECT_EQ(CWindowsVersion::IsServer2003(), c.server2003);
    EXPECT_EQ(CWindowsVersion::IsXP(), c.xp);
  }
}

TEST_F(WindowsVersionTest, ServicePackAndXPEditions) {
  // The number is read from the digits in the text: "Service Pack 12b" gives 12, and a text
  // without digits gives 0.
  const struct {
    const wchar_t* csd;
    int number;
  } packs[] = {{L"", 0}, {L"Service Pack 2", 2}, {L"Service Pack 12b", 12}, {L"Beta", 0}, {L"7", 7}};
  for (const auto& p : packs) {
    CWindowsVersion::Initialize(Record(2, 5, 1, 2600, p.csd));
    EXPECT_EQ(CWindowsVersion::GetServicePackNumber(), p.number) << static_cast<int>(std::wcslen(p.csd));
    // Pack 12 must not pass for pack 2, although its text also contains that digit.
    EXPECT_EQ(CWindowsVersion::IsXPServicePack2(), p.number == 2);
  }
  // A text filling all 128 characters with no terminator: only those are scanned.
  plat::OSVERSIONINFOEXW full = Record(2, 5, 1, 2600);
  // Overwrites every element, including the zeros Record left behind, so no terminator remains.
  for (wchar_t& ch : full.szCSDVersion) ch = L'x';
  CWindowsVersion::Initialize(full);
  EXPECT_EQ(CWindowsVersion::GetServicePackNumber(), 0);

  plat::OSVERSIONINFOEXW home = Record(2, 5, 1, 2600, L"Service Pack 2");
  home.wSuiteMask = plat::VER_SUITE_PERSONAL;
  home.wProductType = plat::VER_NT_WORKSTATION;
  CWindowsVersion::Initialize(home);
  EXPECT_TRUE(CWindowsVersion::IsXPHome());
  EXPECT_FALSE(CWindowsVersion::IsXPProfessional());
  // Only the suite mask changes here, and it alone turns the answer from Home to Professional.
  home.wSuiteMask = 0;
  CWindowsVersion::Initialize(home);
  EXPECT_FALSE(CWindowsVersion::IsXPHome());
  EXPECT_TRUE(CWindowsVersion::IsXPProfessional());
  home.wProductType = 3;  // server
  CWindowsVersion::Initialize(home);
  EXPECT_FALSE(CWindowsVersion::IsXPProfessional());
  // The service pack text and the personal flag still fit XP, so only the version 5.2 can make
  // both answers false.
  home.dwMinorVersion = 2;
  home.wSuiteMask = plat::VER_SUITE_PERSONAL;
  CWindowsVersion::Initialize(home);
  EXPECT_FALSE(CWindowsVersion::IsXPHome());
  EXPECT_FALSE(CWindowsVersion::IsXPServicePack2());
}

TEST_F(WindowsVersionTest, TheSystemRecord) {
  // Filled at start-up by the static instance.
  EXPECT_TRUE(CWindowsVersion::IsInitialized());
  CWindowsVersion::Initialize();
  const plat::OSVERSIONINFOEXW& info = CWindowsVersion::GetInfo();
  EXPECT_EQ(info.dwOSVersionInfoSize, sizeof(plat::OSVERSIONINFOEXW));  // the extended read ran
  EXPECT_EQ(info.dwPlatformId, 2u);
  EXPECT_EQ(info.dwMajorVersion, 6u);
  EXPECT_EQ(info.dwMinorVersion, 1u);
  EXPECT_EQ(CWindowsVersion::GetVersionName(), L"unknown Windows version");
  EXPECT_TRUE(CWindowsVersion::IsXPOrLater());
  EXPECT_TRUE(CWindowsVersion::IsWindows2000OrLater());
  // The number taken from the text must agree with the record's own numeric field.
  EXPECT_EQ(CWindowsVersion::GetServicePackNumber(), info.wServicePackMajor);

  // The system call refuses a record whose size field names neither type.
  plat::OSVERSIONINFOW wrong{};
  wrong.dwOSVersionInfoSize = 276;
  EXPECT_FALSE(plat::GetVersionExW(&wrong));
  // The refused call must leave the zeroed record as it was.
  EXPECT_EQ(wrong.dwMajorVersion, 0u);
  EXPECT_FALSE(plat::GetVersionExW(static_cast<plat::OSVERSIONINFOEXW*>(nullptr)));
}
