// The root scan that fills the task-directory cache and the recorder of moved tasks in the shared
// addenda file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CacheTestTools.h"
#include "Channel0Log.h"
#include "datamgmt/CtTaskDirectoryCache.h"
#include "datamgmt/CtTaskRootDirectory.h"
#include "datamgmt/KorvolinkSettings.h"
#include "datamgmt/MovedCtTaskInfo.h"
#include "foundation/SmartLog.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> RtEntries(const CCtTaskDirectoryCache& cache) {
  std::map<std::string, std::string> entries;
  for (const auto& [key, entry] : cache) entries[key] = entry.first;
  return entries;
}

void RtSetRoots(const std::vector<fs::path>& roots) {
  for (std::size_t i = 0; i < roots.size(); ++i)
    orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey,
                               i == 0 ? std::wstring(L"strDataDirectory") : L"strDataDirectory" + std::to_wstring(i + 1),
                               orvtest::W(roots[i]));
}

TEST(RtRootScanTest, RegistersEachTaskOnceWithTheSpecifiedPrecedence) {
  const orvtest::ScopedRegistry registry;
  const fs::path dir = orvtest::MakeTempDir("rtscan");
  const fs::path primary = dir / "primary";
  const fs::path second = dir / "second";
  kcache::MakeTask(primary, "CT_a", "T1");
  kcache::MakeTask(primary, "CT_b", "T1");                    // listed after CT_a: CT_a wins
  kcache::MakeTask(primary, "PA_x", "T2");
  kcache::MakeTask(primary, "CT_y", "T2");                    // "PA_" beats "CT_"
  kcache::MakeTask(primary, "CT_none", "T3", "");            // no constants file: no task
  kcache::MakeTask(primary, "CT_xml", "T5", "Constants_2.xml");
  kcache::MakeTask(primary, "CT_noid", "");                   // status without a task identifier
  kcache::MakeTask(primary, "CT_unreadable", "");
  fs::create_directory(primary / "CT_unreadable" / "CtStatus.csv");  // a status file that cannot be read
  kcache::MakeTask(primary, "XY_other", "T7");                // neither pattern
  kcache::WriteText(primary / "CT_file", "");                // a file, not a folder
  kcache::MakeTask(second, "CT_a", "T1");                     // the primary root wins
  kcache::MakeTask(second, "PA_only", "T6");
  RtSetRoots({primary, second});

  CCtTaskDirectoryCache cache;
  CCtTaskRootDirectory roots;
  roots.Init(&cache, false);
  EXPECT_EQ(roots.GetRootDirectories(), (std::vector<std::wstring>{orvtest::W(primary), orvtest::W(second)}));
  roots.ListupCtTaskDirectoryUnderAllRoot();
  const std::map<std::string, std::string> expected = {{"T1", kcache::Str(primary / "CT_a")},
                                                       {"T2", kcache::Str(primary / "PA_x")},
                                                       {"T5", kcache::Str(primary / "CT_xml")},
                                                       {"T6", kcache::Str(second / "PA_only")}};
  EXPECT_EQ(RtEntries(cache), expected);

  // A later scan after a task moved within the roots replaces its folder.
  fs::remove_all(primary / "CT_a");
  fs::remove_all(primary / "CT_b");
  roots.ListupCtTaskDirectoryUnderAllRoot();
  EXPECT_EQ(cache.GetstrValue("T1", ""), kcache::Str(second / "CT_a"));

  // A stop request ends the scan before its next folder.
  CCtTaskDirectoryCache stopped;
  CCtTaskRootDirectory stoppedRoots;
  stoppedRoots.Init(&stopped, false);
  stoppedRoots.RequestStop();
  stoppedRoots.ListupCtTaskDirectoryUnderAllRoot();
  EXPECT_TRUE(stopped.empty());
}

TEST(RtRootScanTest, RootsFromTheRegistryAndLocalOnlyFiltering) {
  const orvtest::ScopedRegistry registry;
  const fs::path local = orvtest::MakeTempDir("rtlocal");
  {
    CCtTaskRootDirectory roots;
    EXPECT_THROW(roots.Init(nullptr, false), std::string);  // no per-user general key
    EXPECT_TRUE(roots.GetRootDirectories().empty());
  }
  orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory", L"//server/share/ct");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory2", orvtest::W(local));
  orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory3", L"\\\\server\\share");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, L"strDataDirectory4", L"/no/such/root");
  CCtTaskRootDirectory all;
  all.Init(nullptr, false);
  EXPECT_EQ(all.GetRootDirectories(), (std::vector<std::wstring>{L"//server/share/ct", orvtest::W(local),
                                                                 L"\\\\server\\share", L"/no/such/root"}));
  CCtTaskRootDirectory localOnly;
  localOnly.Init(nullptr, true);
  EXPECT_EQ(localOnly.GetRootDirectories(), (std::vector<std::wstring>{orvtest::W(local), L"/no/such/root"}));
  // A scan without a cache, and of roots that do not exist, finds and registers nothing.
  all.ListupCtTaskDirectoryUnderAllRoot();
}

TEST(RtRootScanTest, PatientDataNeverStandsInTheLog) {
  const orvtest::ScopedRegistry registry;
  const fs::path dir = orvtest::MakeTempDir("rtprivate");
  const fs::path task = kcache::MakeTask(dir / "root", "CT_p", "");
  kcache::WriteText(task / "CtStatus.csv",
                    "CtTaskId,T1,\r\nPatientID,PID4711,\r\nPatientName_Alphabet_Given,Hanako,\r\n");
  RtSetRoots({dir / "root"});
  // The scan logs on the process's first channel.
  const korvotest::Channel0Log channel0;
  CCtTaskDirectoryCache cache;
  CCtTaskRootDirectory roots;
  roots.Init(&cache, false);
  roots.ListupCtTaskDirectoryUnderAllRoot();
  EXPECT_EQ(cache.GetstrValue("T1", ""), kcache::Str(task));
  const std::string log = channel0.NewText();
  EXPECT_NE(log.find("strCtTaskId = T1"), std::string::npos);
  EXPECT_NE(log.find("<<<PRIVATE>>>"), std::string::npos);
  EXPECT_EQ(log.find("PID4711"), std::string::npos);
  EXPECT_EQ(log.find("Hanako"), std::string::npos);
}

TEST(RtRootScanTest, PatientNameTakesTheFirstScriptThatIsSet) {
  struct Case {
    std::string kanji[3];
    std::string kana[3];
    std::string alphabet[3];  // given, middle, family
    const char* name;
  };
  const Case cases[] = {
      {{"", "", ""}, {"", "", ""}, {"Taro", "", "Yamada"}, "Taro Yamada"},
      {{"\x8e\x52\x93\x63", "", ""}, {"kana", "", ""}, {"Taro", "", "Yamada"}, "\x8e\x52\x93\x63"},
      {{"F", "M", "G"}, {"", "", ""}, {"", "", ""}, "F M G"},
      {{"", "", ""}, {"", "", "kg"}, {"Taro", "", ""}, "kg"},
      {{"", "", ""}, {"kf", "km", ""}, {"", "", ""}, "kf km"},
      {{"", "", ""}, {"", "", ""}, {"", "", ""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CCtTaskRootDirectory::ComposePatientName(c.kanji, c.kana, c.alphabet), c.name);
}

TEST(RtMovedTaskTest, FullAddendaKeepsOneHundredEntries) {
  const fs::path shared = orvtest::MakeTempDir("rtshared") / "new" / "level";
  CMovedCtTaskInfo moved;
  moved.MergeRemoteDirectoryCacheAddenda("T000", "/nowhere");  // no folder set: nothing happens
  moved.SetCacheAddendaDirectory(orvtest::W(shared));
  for (int i = 0; i < 100; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "T%03d", i);
    moved.MergeRemoteDirectoryCacheAddenda(id, std::string("/data/CT_") + id);
  }
  CSystemConstant_Simple table;
  ASSERT_TRUE(table.ReadFromFile(orvtest::W(shared / "CtTaskId2DirectoryAddenda.csv"), true));
  ASSERT_EQ(table.size(), 100u);
  EXPECT_EQ(table.begin()->first, "T000");

  moved.MergeRemoteDirectoryCacheAddenda("T500", "/data/CT_T500");
  ASSERT_TRUE(table.ReadFromFile(orvtest::W(shared / "CtTaskId2DirectoryAddenda.csv"), true));
  EXPECT_EQ(table.size(), 100u);
  EXPECT_EQ(table.begin()->first, "T001");
  EXPECT_EQ(table.GetstrValue("T500", ""), "/data/CT_T500");
  EXPECT_EQ(table.GetstrValue("T099", ""), "/data/CT_T099");
}

TEST(RtMovedTaskTest, FolderWithCommaSurvivesBothAddendaWriters) {
  const fs::path dir = orvtest::MakeTempDir("rtcomma");
  const fs::path shared = dir / "shared";
  const fs::path file = shared / "CtTaskId2DirectoryAddenda.csv";
  CMovedCtTaskInfo moved;
  moved.SetCacheAddendaDirectory(orvtest::W(shared));
  moved.MergeRemoteDirectoryCacheAddenda("T1", "/data/CT_a,b #.c");
  moved.MergeRemoteDirectoryCacheAddenda("T2", "/data/plain");
  // A plain folder is written as before; the escaped one keeps its comma out of the record.
  EXPECT_EQ(orvtest::ReadFile(file), "T1,/data/CT_a#.b ##.c,\r\nT2,/data/plain,\r\n");

  CCtTaskDirectoryCache cache;
  cache.MergeAddenda(orvtest::W(shared));  // reads, and rewrites the file in its own layout
  EXPECT_EQ(cache.GetstrValue("T1", ""), "/data/CT_a,b #.c");
  moved.MergeRemoteDirectoryCacheAddenda("T3", "/data/x,y");  // the recorder keeps what the cache wrote
  CCtTaskDirectoryCache again;
  again.MergeAddenda(orvtest::W(shared));
  EXPECT_EQ(RtEntries(again), (std::map<std::string, std::string>{
                                  {"T1", "/data/CT_a,b #.c"}, {"T2", "/data/plain"}, {"T3", "/data/x,y"}}));
}

}  // namespace
