// The task-directory cache table: lookups through the cache and both addenda files, the size
// limit, writing, and the file's escapes checked by an outside reader.
#include "datamgmt/CtTaskDirectoryCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CacheTestTools.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Where an entry for the task points: nowhere, the right folder, a folder of another task, a folder
// that is gone.
enum class KcWhere { None, Good, Other, Gone };

struct KcLookupCase {
  const char* name;
  const char* askedId;
  KcWhere cache;
  KcWhere localAddenda;
  KcWhere sharedAddenda;
  bool sharedConfigured;
  bool found;
  bool localRewritten;
  bool sharedRewritten;
};

class KcLookupTest : public ::testing::TestWithParam<KcLookupCase> {};

TEST_P(KcLookupTest, FindsOnlyAFolderThatHoldsTheTask) {
  const KcLookupCase& c = GetParam();
  const fs::path dir = orvtest::MakeTempDir("kclookup");
  const fs::path good = kcache::MakeTask(dir / "root", "CT_good", "T1");
  const fs::path other = kcache::MakeTask(dir / "root", "CT_other", "T2");
  const fs::path gone = dir / "root" / "CT_gone";
  auto folderOf = [&](KcWhere where) {
    return where == KcWhere::Good ? good : where == KcWhere::Other ? other : gone;
  };
  const fs::path data = dir / "data";
  const fs::path shared = dir / "shared";
  fs::create_directories(data);
  fs::create_directories(shared);
  // Hand-written files with LF line ends: a rewrite in the table's own layout changes their bytes.
  if (c.cache != KcWhere::None) kcache::WriteRecords(data / "CtTaskId2Directory.csv", {{c.askedId, kcache::Str(folderOf(c.cache))}});
  if (c.localAddenda != KcWhere::None)
    kcache::WriteRecords(data / "CtTaskId2DirectoryAddenda.csv", {{"T1", kcache::Str(folderOf(c.localAddenda))}}, "\n");
  if (c.sharedAddenda != KcWhere::None)
    kcache::WriteRecords(shared / "CtTaskId2DirectoryAddenda.csv", {{"T1", kcache::Str(folderOf(c.sharedAddenda))}}, "\n");
  const std::string localBefore = orvtest::ReadFile(data / "CtTaskId2DirectoryAddenda.csv");
  const std::string sharedBefore = orvtest::ReadFile(shared / "CtTaskId2DirectoryAddenda.csv");

  CCtTaskDirectoryCache cache;
  cache.ReadFromFile(orvtest::W(data));
  if (c.sharedConfigured) cache.SetCacheAddendaDirectory(orvtest::W(shared));
  const std::string result = cache.GetstrDirectory(c.askedId);

  EXPECT_EQ(result, c.found ? kcache::Str(good) : std::string());
  // The table keeps the answer, and never a stale folder for the asked identifier.
  EXPECT_EQ(cache.GetstrValue(c.askedId, "<none>"), c.found ? kcache::Str(good) : std::string("<none>"));
  EXPECT_EQ(orvtest::ReadFile(data / "CtTaskId2DirectoryAddenda.csv") != localBefore, c.localRewritten);
  EXPECT_EQ(orvtest::ReadFile(shared / "CtTaskId2DirectoryAddenda.csv") != sharedBefore, c.sharedRewritten);
  if (c.localRewritten) {
    EXPECT_EQ(orvtest::ReadFile(data / "CtTaskId2DirectoryAddenda.csv"),
              "T1," + kcache::Str(folderOf(c.localAddenda)) + ",\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KcLookupTest,
    ::testing::Values(
        KcLookupCase{"ValidEntryAnswersAlone", "T1", KcWhere::Good, KcWhere::Other, KcWhere::Other, true, true, false, false},
        KcLookupCase{"StaleEntryFoundInLocalAddenda", "T1", KcWhere::Other, KcWhere::Good, KcWhere::Other, true, true, true, false},
        KcLookupCase{"DeletedFolderFoundInSharedAddenda", "T1", KcWhere::Gone, KcWhere::None, KcWhere::Good, true, true, false, true},
        KcLookupCase{"BothStagesMerged", "T1", KcWhere::Other, KcWhere::Gone, KcWhere::Good, true, true, true, true},
        KcLookupCase{"NoSharedFolderConfigured", "T1", KcWhere::Gone, KcWhere::None, KcWhere::Good, false, false, false, false},
        KcLookupCase{"MissOnlyInAddenda", "T1", KcWhere::None, KcWhere::None, KcWhere::Good, true, true, false, true},
        KcLookupCase{"EveryFolderStale", "T1", KcWhere::Other, KcWhere::Other, KcWhere::Gone, true, false, true, true},
        KcLookupCase{"LetterCaseCounts", "t1", KcWhere::Good, KcWhere::None, KcWhere::None, true, false, false, false}),
    [](const ::testing::TestParamInfo<KcLookupCase>& info) { return std::string(info.param.name); });

std::vector<std::string> KcKeys(const CCtTaskDirectoryCache& cache) {
  std::vector<std::string> keys;
  for (const auto& entry : cache) keys.push_back(entry.first);
  return keys;
}

TEST(KcCacheTableTest, LimitSizeDropsTheSmallestIdentifiers) {
  struct Case {
    int size;
    std::vector<std::string> kept;
    bool touched;
  };
  for (const Case& c : {Case{2, {"B", "C"}, true}, Case{0, {}, true}, Case{-1, {}, true}, Case{3, {"A", "B", "C"}, false},
                        Case{7, {"A", "B", "C"}, false}}) {
    SCOPED_TRACE(c.size);
    const fs::path data = orvtest::MakeTempDir("kclimit");
    // Written in the order C, A, B; byte order decides, not file order.
    kcache::WriteText(data / "CtTaskId2Directory.csv", "C,/c,\r\nA,/a,\r\nB,/b,\r\n");
    CCtTaskDirectoryCache cache;
    ASSERT_TRUE(cache.ReadFromFile(orvtest::W(data)));
    cache.LimitSize(c.size);
    EXPECT_EQ(KcKeys(cache), c.kept);
    EXPECT_EQ(cache.IsTouched(), c.touched);
  }
}

TEST(KcCacheTableTest, FlushWritesEvenUnchangedAndRetriesAfterAFailedWrite) {
  const fs::path data = orvtest::MakeTempDir("kcflush");
  const fs::path file = data / "CtTaskId2Directory.csv";
  kcache::WriteText(file, "B,/b\nA,/a\n");
  CCtTaskDirectoryCache cache;
  ASSERT_TRUE(cache.ReadFromFile(orvtest::W(data)));
  ASSERT_FALSE(cache.IsTouched());
  cache.Flush();
  EXPECT_EQ(orvtest::ReadFile(file), "A,/a,\r\nB,/b,\r\n");
  EXPECT_FALSE(cache.IsTouched());

  // The file's place is taken by a folder: the write fails and the change stays pending.
  fs::remove(file);
  fs::create_directory(file);
  cache.Register("C", "/c");
  cache.Flush();
  EXPECT_TRUE(cache.IsTouched());
  fs::remove(file);
  cache.flush();
  EXPECT_EQ(orvtest::ReadFile(file), "A,/a,\r\nB,/b,\r\nC,/c,\r\n");
  EXPECT_FALSE(cache.IsTouched());

  // The file on a full device: it opens, the bytes do not go, and the change stays pending too.
  fs::remove(file);
  fs::create_symlink("/dev/full", file);
  cache.Register("D", "/d");
  cache.Flush();
  EXPECT_TRUE(cache.IsTouched());
  fs::remove(file);
  cache.flush();
  EXPECT_EQ(orvtest::ReadFile(file), "A,/a,\r\nB,/b,\r\nC,/c,\r\nD,/d,\r\n");
  EXPECT_FALSE(cache.IsTouched());
  cache.UnRegister("D");
  cache.flush();

  // UnRegister of an unknown identifier still counts as a change; flush without one writes nothing.
  cache.UnRegister("nobody");
  EXPECT_TRUE(cache.IsTouched());
  cache.UnRegister("B");
  cache.flush();
  EXPECT_EQ(orvtest::ReadFile(file), "A,/a,\r\nC,/c,\r\n");
  fs::remove(file);
  cache.flush();
  EXPECT_FALSE(fs::exists(file));
}

TEST(KcCacheTableTest, WithoutACacheDirectoryNothingIsWrittenOrMerged) {
  const fs::path dir = orvtest::MakeTempDir("kcnodir");
  const fs::path task = kcache::MakeTask(dir, "CT_1", "T1");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  // A local addenda file in the current folder is never taken for the cache directory's.
  kcache::WriteRecords(dir / "CtTaskId2DirectoryAddenda.csv", {{"T1", kcache::Str(task)}});
  CCtTaskDirectoryCache cache;
  EXPECT_EQ(cache.GetstrDirectory("T1"), "");
  cache.Register("T2", "/t2");
  cache.Flush();
  EXPECT_TRUE(cache.IsTouched());
  EXPECT_FALSE(fs::exists(dir / "CtTaskId2Directory.csv"));
  fs::current_path(cwd);
}

TEST(KcCacheTableTest, CacheFileReadsBackThroughAnOutsideReaderOfTheEscapes) {
  ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
  const fs::path dir = orvtest::MakeTempDir("kcescape");
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"T,1", "/data/CT_a,b"}, {"T2", "/data/x#.y,z#"}, {"T3", "/data/plain path"}, {"T#4", "/data/#.,#"}};
  {
    CCtTaskDirectoryCache cache;
    cache.ReadFromFile(orvtest::W(dir));
    for (const auto& [id, folder] : entries) cache.Register(id, folder);
    cache.Flush();
  }
  // The reader follows the CSV escape rules; it prints one "id|folder" line per record.
  kcache::WriteText(dir / "reader.py", R"(import sys
def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == '#' and i + 1 < len(s) and s[i + 1] == '.':
            out.append(','); i += 2
        elif s[i] == '#' and s[i + 1:i + 3] == '#.':
            out.append('#.'); i += 3
        elif s[i] == '#' and i + 1 < len(s) and s[i + 1] == '#':
            out.append('##'); i += 2
        else:
            out.append(s[i]); i += 1
    return ''.join(out)
data = open(sys.argv[1], 'rb').read().decode('ascii')
assert data.endswith('\r\n'), 'records end with CR LF'
keys = []
for line in data[:-2].split('\r\n'):
    fields = line.split(',')
    assert len(fields) == 3 and fields[2] == '', line
    keys.append(unescape(fields[0]).encode())
    print(unescape(fields[0]) + '|' + unescape(fields[1]))
assert keys == sorted(keys), 'records in byte order of the keys'
)");
  std::string output;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "reader.py") + " " +
                                    orvtest::Quote(dir / "CtTaskId2Directory.csv"),
                                &output),
            0)
      << output;
  EXPECT_EQ(output, "T#4|/data/#.,#\nT,1|/data/CT_a,b\nT2|/data/x#.y,z#\nT3|/data/plain path\n");
}

}  // namespace
