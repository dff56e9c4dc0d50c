#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/LogHousekeeping.h"
#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;

namespace {
using orvtest::W;

// Log time stamp of now shifted by the given seconds.
std::string Stamp(long long offsetSeconds) {
  const std::time_t t = std::time(nullptr) + offsetSeconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d-%H:%M:%S.000", &tm);
  return buf;
}
constexpr long long kDay = 86400;

std::string Line(const std::string& stamp, const std::string& text = "text") {
  return stamp + " 0012AC-003F10|9e3h |     " + text + "\r\n";
}

// A short line, so that the last 100 bytes hold several of them.
std::string Short(const std::string& stamp) { return stamp + " x\r\n"; }

void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A log whose newest line is the given number of days old.
void WriteLog(const fs::path& p, long long ageDays) {
  Write(p, Line(Stamp(-(ageDays + 5) * kDay)) + Line(Stamp(-(ageDays + 4) * kDay)) +
               Short(Stamp(-(ageDays + 3) * kDay)) + Short(Stamp(-ageDays * kDay)) +
               Short(Stamp(-(ageDays + 1) * kDay)));
}
}  // namespace

TEST(LogHousekeeping, TimeStampShape) {
  struct Case { const char* text; bool stamp; };
  const Case cases[] = {
      {"2022/11/15-10:59:48.123", true}, {"2022/11/15-10:59:48", true},
      {"2022/11/15-10:59:4", false},     {"2022-11-15-10:59:48", false},
      {"2022/11/15 10:59:48", false},    {"20a2/11/15-10:59:48", false},
      {"", false},                       {"2022/11/15-10:59:48junk", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLogTimeStamp(c.text), c.stamp) << c.text;
}

TEST(LogHousekeeping, ListFilesSkipsFolders) {
  const fs::path dir = orvtest::MakeTempDir("lf");
  Write(dir / "b.log", "");
  Write(dir / "A.log", "");
  fs::create_directory(dir / "c.log");
  const std::wstring d = W(dir);
  EXPECT_EQ(CListFilesW().ListFiles(d + L"/", L"*.log"),
            (std::vector<std::wstring>{d + L"/A.log", d + L"/b.log"}));
  EXPECT_EQ(CListFilesW(d).ListFiles(L"", L"b.*"), (std::vector<std::wstring>{d + L"/b.log"}));
  EXPECT_TRUE(CListFilesW().ListFiles(d + L"/none", L"*").empty());
  EXPECT_EQ(CListFilesW::GetFolder(L"/x/y\\Orvella*.log"), L"/x/y");
  EXPECT_EQ(CListFilesW(L"/own/").TrimFolder(L""), L"/own");
  EXPECT_EQ(CListFilesW(L"/own/").TrimFolder(L"/given\\"), L"/given");
}

TEST(LogHousekeeping, NewestStampIsSearchedBackwards) {
  const fs::path dir = orvtest::MakeTempDir("stamp");
  struct Case { const char* name; std::string bytes; const char* stamp; };
  const std::string longTail(250, 'z');
  const Case cases[] = {
      // The greatest stamp of the window wins, not the last line.
      {"order", Line("2023/01/01-00:00:00.000") + Short("2022/11/15-10:00:00.000") +
                    Short("2022/11/15-12:00:00.000") + Short("2022/11/15-11:00:00.000"),
       "2022/11/15-12:00:00.000"},
      // Only the last window counts while it holds a stamp (the older first line is newer).
      {"window", Line("2023/01/01-00:00:00.000") + Line("2022/01/01-00:00:00.000") +
                     Line("2022/02/02-00:00:00.000"), "2022/02/02-00:00:00.000"},
      // The last 100 bytes hold no complete stamped line: the search goes further back.
      {"back", Line("2021/01/01-00:00:00.000") + "continued " + longTail + "\r\n",
       "2021/01/01-00:00:00.000"},
      {"farback", Line("2020/02/02-00:00:00.000") + std::string(1400, 'q') + "\r\n",
       "2020/02/02-00:00:00.000"},
      // A file smaller than the window is read from its start.
      {"small", "2019/03/03-01:02:03.004 x\n", "2019/03/03-01:02:03.004"},
      {"nostamp", std::string(700, 'a') + "\r\n" + "not a stamp\r\n", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    Write(dir / c.name, c.bytes);
    EXPECT_EQ(plat::ToUtf8(ReadLastLogTimeStamp(W(dir / c.name), 100, 100)), c.stamp) << c.name;
  }
  EXPECT_EQ(ReadLastLogTimeStamp(W(dir / "missing"), 100, 100), L"");
  EXPECT_EQ(ReadLastLogTimeStamp(L"", 100, 100), L"");
}

TEST(LogHousekeeping, PurgeDeletesExactlyTheFilesOlderThanTheLimit) {
  for (int days : {60, -60}) {
    const fs::path dir = orvtest::MakeTempDir("purge");
    WriteLog(dir / "Orvella_old.log", 61);
    WriteLog(dir / "Orvella_recent.log", 59);
    WriteLog(dir / "Other_old.log", 61);      // another pattern
    WriteLog(dir / "Orvella_old.txt", 61);    // another extension
    // Old first lines do not count: the newest stamp decides.
    Write(dir / "Orvella_mixed.log", Line(Stamp(-200 * kDay)) + Line(Stamp(-kDay)) + "tail\r\n");
    PurgeLogFiles(W(dir / "Orvella*.log"), days);
    EXPECT_FALSE(fs::exists(dir / "Orvella_old.log")) << days;
    EXPECT_TRUE(fs::exists(dir / "Orvella_recent.log")) << days;
    EXPECT_TRUE(fs::exists(dir / "Other_old.log"));
    EXPECT_TRUE(fs::exists(dir / "Orvella_old.txt"));
    EXPECT_TRUE(fs::exists(dir / "Orvella_mixed.log"));
  }
}

TEST(LogHousekeeping, PurgeWithZeroDaysAndUnstampedFiles) {
  const fs::path dir = orvtest::MakeTempDir("purge0");
  Write(dir / "v_a.log", Line(Stamp(-60)));
  Write(dir / "v_b.log", Line(Stamp(3600)));  // stamped in the future
  PurgeLogFiles(W(dir / "v*.log"), 0);
  EXPECT_FALSE(fs::exists(dir / "v_a.log"));
  EXPECT_TRUE(fs::exists(dir / "v_b.log"));

  // An unstamped file ends the purge: files listed after it stay.
  const fs::path stop = orvtest::MakeTempDir("purgestop");
  WriteLog(stop / "v_1.log", 90);
  Write(stop / "v_2.log", "written by another program\r\n");
  WriteLog(stop / "v_3.log", 90);
  PurgeLogFiles(W(stop / "v*.log"), 30);
  EXPECT_FALSE(fs::exists(stop / "v_1.log"));
  EXPECT_TRUE(fs::exists(stop / "v_2.log"));
  EXPECT_TRUE(fs::exists(stop / "v_3.log"));

  // A limit beyond the calendar deletes nothing; an empty pattern does nothing.
  PurgeLogFiles(W(stop / "v*.log"), 2000000000);
  EXPECT_TRUE(fs::exists(stop / "v_3.log"));
  PurgeLogFiles(L"", 1);
}

TEST(LogHousekeeping, PurgeOldLogsOfAChannelTakesDailyAndBackupFiles) {
  const fs::path dir = orvtest::MakeTempDir("chan");
  const int channel = CSmartLog_::GetiLogFileAccessKey(W(dir / "Viewer"), "", L"_%Y%m%d", false,
                                                       false, false);
  ASSERT_GE(channel, 0);
  WriteLog(dir / "Viewer_20000101.log", 100);
  WriteLog(dir / "Viewer_20000101.bak", 100);
  WriteLog(dir / "Viewer_20000102.bak", 10);
  WriteLog(dir / "Viewer2_20000101.log", 100);  // matches "Viewer*" too, as on Windows
  PurgeOldLogs(-1, 30);
  PurgeOldLogs(CSmartLog_::GetChannelCount(), 30);
  EXPECT_TRUE(fs::exists(dir / "Viewer_20000101.log"));
  PurgeOldLogs(channel, 30);
  EXPECT_FALSE(fs::exists(dir / "Viewer_20000101.log"));
  EXPECT_FALSE(fs::exists(dir / "Viewer_20000101.bak"));
  EXPECT_FALSE(fs::exists(dir / "Viewer2_20000101.log"));
  EXPECT_TRUE(fs::exists(dir / "Viewer_20000102.bak"));
  EXPECT_TRUE(fs::exists(plat::ToUtf8(CSmartLog_::GetFilePath(channel))));  // today's file stays
}
