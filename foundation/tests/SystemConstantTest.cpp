// System-constant files: the CSV table's records, escapes and Shift_JIS text, the read-only
// handling, the file mutex's time-out and the guarantee that two processes writing and reading one
// file never see half a table; the shared form's lines, locking and write-back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "foundation/BinaryStorage/SharedSystemConstant.h"
#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "foundation/tests/ChildMutexHolder.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace {

using ScTable = std::map<std::string, std::pair<std::string, std::string>>;

// CP932 bytes of a wide text.
std::string ScSjis(const std::wstring& text) { return plat::WideToCodePage(text, plat::CP_SJIS); }

std::filesystem::path ScNewFile(const std::string& bytes, const std::string& name = "table.csv") {
  const auto path = orvtest::MakeTempDir("sysconst") / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

unsigned ScMode(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

ScTable ScContent(const CSystemConstant_Simple& table) { return ScTable(table.begin(), table.end()); }

// Runs body in a forked child and in this process at once; the child's result is its exit code.
// True when both returned true.
bool ScInTwoProcesses(const std::function<bool(int process)>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) ::_exit(body(1) ? 0 : 1);
  const bool mine = body(0);
  int status = 0;
  const bool child = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return mine && child;
}

}  // namespace

TEST(SystemConstantSimple, FieldsComeBackExactly) {
  struct Case {
    std::string key, value, comment;
  };
  const Case cases[] = {
      {ScSjis(L"\u60A3\u8005"), ScSjis(L"\u5C71\u7530 \u592A\u90CE"), ScSjis(L"\u30B3\u30E1\u30F3\u30C8")},
      {"Sjis5C", ScSjis(L"\u8868\u30BD\u80FD"), ScSjis(L"\u8868,\u30BD")},  // trail bytes 0x5C
      {"Commas", "a,b,,c", ",leading and trailing,"},
      {"Escapes", "#.x#.", "#a##b#"},
      {"Blanks", "inner  blanks\tand a tab", "two words"},
      {"Empty", "", ""},
      {"Quotes", "\"q\"", "'c'"},
      {"Path", "C:\\CT\\Task 1", "/data/task"},
  };
  const auto path = ScNewFile("");
  CSystemConstant_Simple out;
  for (const auto& c : cases) out[c.key] = {c.value, c.comment};
  ASSERT_TRUE(out.WriteToFile(path.wstring()));
  CSystemConstant_Simple in;
  ASSERT_TRUE(in.ReadFromFile(path.wstring(), false));
  EXPECT_EQ(ScContent(in), ScContent(out));

  // Records in byte order of the keys (the CP932 key, 0x8A.., last), CR LF, every field escaped.
  EXPECT_EQ(orvtest::ReadFile(path), "Blanks,inner  blanks\tand a tab,two words\r\n"
                                     "Commas,a#.b#.#.c,#.leading and trailing#.\r\n"
                                     "Empty,,\r\n"
                                     "Escapes,##.x##.,#a##b#\r\n"
                                     "Path,C:\\CT\\Task 1,/data/task\r\n"
                                     "Quotes,\"q\",'c'\r\n"
                                     "Sjis5C," + ScSjis(L"\u8868\u30BD\u80FD") + "," + ScSjis(L"\u8868") + "#." +
                                         ScSjis(L"\u30BD") + "\r\n" + ScSjis(L"\u60A3\u8005") + "," +
                                         ScSjis(L"\u5C71\u7530 \u592A\u90CE") + "," +
                                         ScSjis(L"\u30B3\u30E1\u30F3\u30C8") + "\r\n");

  // Leading and trailing blanks of a text field are not kept (the reader's rule).
  CSystemConstant_Simple blanks;
  blanks["k"] = {"  padded  ", ""};
  ASSERT_TRUE(blanks.WriteToFile(path.wstring()));
  ASSERT_TRUE(in.ReadFromFile(path.wstring(), false));
  EXPECT_EQ(in.GetstrValue("k", ""), "padded");
}

TEST(SystemConstantSimple, IconvReadsTheShiftJisFile) {
  ORVTEST_REQUIRE_PROGRAM("iconv");
  const auto path = ScNewFile("");
  CSystemConstant_Simple table;
  table.SetstrValue(ScSjis(L"\u60A3\u8005"), ScSjis(L"\u5C71\u7530 \u592A\u90CE"));
  table[ScSjis(L"\u60A3\u8005")].second = ScSjis(L"\u30B3\u30E1\u30F3\u30C8,\u8868");
  ASSERT_TRUE(table.WriteToFile(path.wstring()));
  std::string utf8;
  ASSERT_EQ(orvtest::RunCommand("iconv -f CP932 -t UTF-8 " + orvtest::Quote(path), &utf8), 0);
  EXPECT_EQ(utf8, plat::ToUtf8(L"\u60A3\u8005,\u5C71\u7530 \u592A\u90CE,\u30B3\u30E1\u30F3\u30C8#.\u8868\r\n"));
}

TEST(SystemConstantSimple, ReadingRulesAndTouchFlag) {
  const auto path = ScNewFile(
      "b,2,second\r\n"
      "a,1\n"
      "two words,v,c\r\n"
      ",no key,x\r\n"
      "b,3,later\r\n"
      "c,x,y,extra,fields\r\n"
      "\r\n"
      "last,no line feed");
  CSystemConstant_Simple table;
  table.SetstrValue("stale", "x");
  ASSERT_TRUE(table.ReadFromFile(path.wstring(), false));
  EXPECT_FALSE(table.IsTouched());
  const ScTable expected = {{"a", {"1", ""}},     {"b", {"3", "later"}},        {"c", {"x", "y"}},
                            {"two", {"v", "c"}}, {"last", {"no line feed", ""}}};
  EXPECT_EQ(ScContent(table), expected);
  EXPECT_EQ(table.GetstrValue("missing", "default"), "default");

  table.SetstrValue("a", "one");  // keeps the comment
  table.SetstrValue("new", "n");
  EXPECT_TRUE(table.IsTouched());
  table.RemoveEntry(table.find("c"));
  ASSERT_TRUE(table.WriteToFile(path.wstring()));
  EXPECT_TRUE(table.IsTouched());
  EXPECT_EQ(orvtest::ReadFile(path), "a,one,\r\nb,3,later\r\nlast,no line feed,\r\nnew,n,\r\ntwo,v,c\r\n");
  ASSERT_TRUE(table.ReadFromFile(path.wstring(), false));
  table.RemoveEntry(table.begin());
  EXPECT_TRUE(table.IsTouched());
  EXPECT_EQ(table.begin()->first, "b");

  // An empty table empties the file; a read of a missing file empties the table.
  table.clear();
  ASSERT_TRUE(table.WriteToFile(path.wstring()));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  table.SetstrValue("x", "y");
  EXPECT_FALSE(table.ReadFromFile((path.parent_path() / "missing.csv").wstring(), false));
  EXPECT_TRUE(table.empty());
  EXPECT_FALSE(table.IsTouched());
  // Paths that cannot be written; the narrow-path overload reads the same file.
  EXPECT_FALSE(table.WriteToFile(L""));
  EXPECT_FALSE(table.WriteToFile((path.parent_path() / "no" / "such.csv").wstring()));
  EXPECT_TRUE(table.ReadFromFile(path.string(), false));
}

// A write the device refuses after the open (a full disk) is a failed write: the table stays as
// unsaved as it was, and the same table written elsewhere goes through.
TEST(SystemConstantSimple, AFullDeviceIsAFailedWrite) {
  ASSERT_TRUE(std::filesystem::exists("/dev/full"));
  CSystemConstant_Simple table;
  table.SetstrValue("key", std::string(100000, 'v'));
  ASSERT_TRUE(table.IsTouched());
  EXPECT_FALSE(table.WriteToFile(L"/dev/full"));
  EXPECT_TRUE(table.IsTouched());
  // A table just read is not touched, and a failed write does not make it written.
  const auto path = ScNewFile("k,v,\r\n");
  ASSERT_TRUE(table.ReadFromFile(path.wstring(), false));
  EXPECT_FALSE(table.WriteToFile(L"/dev/full"));
  EXPECT_FALSE(table.IsTouched());
  EXPECT_TRUE(table.WriteToFile(path.wstring()));
  EXPECT_TRUE(table.IsTouched());
}

TEST(SystemConstantSimple, ReadOnlyFile) {
  const auto path = ScNewFile("k,v,c\r\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  CSystemConstant_Simple table;
  ASSERT_TRUE(table.ReadFromFile(path.wstring(), true));
  EXPECT_EQ(table.GetstrValue("k", ""), "v");
  EXPECT_EQ(ScMode(path), 0444u);
  ASSERT_TRUE(table.ReadFromFile(path.wstring(), false));
  EXPECT_EQ(table.GetstrValue("k", ""), "v");
  EXPECT_EQ(ScMode(path), 0644u);
}

TEST(SystemConstantSimple, FileMutexNameAndTimeOut) {
  EXPECT_EQ(CSystemConstant_Simple::GetFileMutexName(L"C:\\CT\\Task\\CtStatus.csv"),
            L"Global\\CSystemConstant_C:/CT/Task/CtStatus.csv");
  EXPECT_EQ(CSystemConstant_Simple().GetFileMutexTimeout(), 10000u);

  const std::string bytes = "k,v,\r\n";
  const auto path = ScNewFile(bytes);
  CSystemConstant_Simple table(200);
  table.SetstrValue("before", "x");
  {
    CChildMutexHolder holder(CSystemConstant_Simple::GetFileMutexName(path.wstring()));
    ASSERT_TRUE(holder.Held());
    EXPECT_FALSE(table.ReadFromFile(path.wstring(), false));
    EXPECT_TRUE(table.empty());
    table.SetstrValue("new", "y");
    EXPECT_FALSE(table.WriteToFile(path.wstring()));
    EXPECT_EQ(orvtest::ReadFile(path), bytes);
    EXPECT_TRUE(holder.Release());
  }
  EXPECT_TRUE(table.ReadFromFile(path.wstring(), false));
  EXPECT_EQ(table.GetstrValue("k", ""), "v");
}

TEST(SystemConstantSimple, TwoProcessesNeverSeeATornTable) {
  const auto path = ScNewFile("");
  // Two tables of different lengths; a read must give one of them whole.
  ScTable tables[2];
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 30 + 40 * p; ++i)
      tables[p]["key" + std::to_string(i)] = {"value " + std::to_string(p) + "," + std::to_string(i), "c"};
  ASSERT_TRUE(ScInTwoProcesses([&](int process) {
    CSystemConstant_Simple table;
    int good = 0;
    for (int round = 0; round < 150; ++round) {
      table.clear();
      table.insert(tables[process].begin(), tables[process].end());
      if (!table.WriteToFile(path.wstring())) return false;
      if (!table.ReadFromFile(path.wstring(), false)) continue;
      const ScTable read = ScContent(table);
      if (read != tables[0] && read != tables[1]) return false;
      ++good;
    }
    return good > 0;
  }));
}

TEST(SharedSystemConstant, TwoProcessesNeverSeeATornTable) {
  const auto path = ScNewFile("");
  CSharedSystemConstant::Table tables[2];
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 30 + 40 * p; ++i)
      tables[p][L"key" + std::to_wstring(i)] = {L"value " + std::to_wstring(p) + L"-" + std::to_wstring(i), L""};
  ASSERT_TRUE(ScInTwoProcesses([&](int process) {
    int good = 0;
    for (int round = 0; round < 150; ++round) {
      CSharedSystemConstant writer, reader;
      for (const auto& [key, entry] : tables[process]) writer.SetValue(key, plat::ToUtf8(entry.first));
      if (!writer.WriteToFile(path.wstring())) return false;
      if (!reader.ReadFromFile(path.wstring())) continue;
      if (reader.GetTable() != tables[0] && reader.GetTable() != tables[1]) return false;
      ++good;
    }
    return good > 0;
  }));
}

TEST(SharedSystemConstant, LinesAndEncoding) {
  // The same ASCII table gives the same bytes in both forms, and each reads the other's file.
  const auto dir = orvtest::MakeTempDir("shared");
  const std::wstring simplePath = (dir / "simple.csv").wstring(), sharedPath = (dir / "shared.csv").wstring();
  CSystemConstant_Simple simple;
  CSharedSystemConstant shared;
  for (const char* key : {"T-0002", "T-0001", "T-0010"}) {
    simple.SetstrValue(key, std::string("/data/") + key);
    shared.SetValue(plat::FromUtf8(key), std::string("/data/") + key);
  }
  ASSERT_TRUE(simple.WriteToFile(simplePath));
  ASSERT_TRUE(shared.WriteToFile(sharedPath));
  EXPECT_EQ(orvtest::ReadFile(dir / "shared.csv"),
            "T-0001,/data/T-0001,\r\nT-0002,/data/T-0002,\r\nT-0010,/data/T-0010,\r\n");
  EXPECT_EQ(orvtest::ReadFile(dir / "shared.csv"), orvtest::ReadFile(dir / "simple.csv"));
  ASSERT_TRUE(simple.ReadFromFile(sharedPath, false));
  EXPECT_EQ(simple.size(), 3u);
  ASSERT_TRUE(shared.ReadFromFile(simplePath));
  EXPECT_EQ(shared.GetTable().at(L"T-0010").first, L"/data/T-0010");

  // Reading: the comment is the rest of the line; one comma gives a value; lines without a comma
  // or a key are left out; the last line needs no line feed.
  const auto linesPath = ScNewFile(
      "k1,v1,c1\r\n"
      "no comma\r\n"
      ",empty,key\n"
      "one,comma\n"
      "k2,v,c,with,commas\r\n" +
      ScSjis(L"\u60A3\u8005,\u5C71\u7530,\u8868") + "\r\n"
      "last,x,y");
  ASSERT_TRUE(shared.ReadFromFile(linesPath.wstring()));
  const CSharedSystemConstant::Table expected = {{L"k1", {L"v1", L"c1"}},
                                                 {L"one", {L"comma", L""}},
                                                 {L"k2", {L"v", L"c,with,commas"}},
                                                 {L"\u60A3\u8005", {L"\u5C71\u7530", L"\u8868"}},
                                                 {L"last", {L"x", L"y"}}};
  EXPECT_EQ(shared.GetTable(), expected);

  // Writing over a longer file leaves exactly the new lines; values come from CP932 text and the
  // comment stays.
  for (auto it = shared.GetTable().begin(); it != shared.GetTable().end();)
    it = it->first == L"k1" ? std::next(it) : shared.RemoveEntry(it);
  shared.SetValue(L"k1", ScSjis(L"\u80FD"));
  ASSERT_TRUE(shared.WriteToFile(linesPath.wstring()));
  EXPECT_EQ(orvtest::ReadFile(linesPath), "k1," + ScSjis(L"\u80FD") + ",c1\r\n");

  // Keys in UTF-16 order: a character beyond the BMP sorts before U+E000..U+FFFF.
  CSharedSystemConstant order;
  for (const wchar_t* key : {L"\uFF21", L"\U0001F600", L"b", L"\u3042"}) order.SetValue(key, "");
  std::wstring keys;
  for (const auto& entry : order.GetTable()) keys += entry.first;
  EXPECT_EQ(keys, L"b\u3042\U0001F600\uFF21");
}

TEST(SharedSystemConstant, BusyFileMissingFileAndWriteBack) {
  const auto dir = orvtest::MakeTempDir("shared");
  const std::wstring a = (dir / "a.csv").wstring(), b = (dir / "b.csv").wstring();
  // A missing file is not created.
  CSharedSystemConstant table(a);
  EXPECT_TRUE(table.GetTable().empty());
  EXPECT_EQ(table.GetFileName(), a);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.csv"));

  // A file another process has open (its exclusive lock) can be neither read nor written.
  table.SetValue(L"k", "v");
  table.MarkTouched();
  ASSERT_TRUE(table.WriteToFile(a));
  EXPECT_FALSE(table.IsTouched());
  {
    const int fd = ::open((dir / "a.csv").c_str(), O_RDWR);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    table.MarkTouched();
    EXPECT_FALSE(table.WriteToFile(a));
    EXPECT_TRUE(table.IsTouched());
    EXPECT_FALSE(table.ReadFromFile(a));
    ::close(fd);
  }
  ASSERT_TRUE(table.ReadFromFile(a));
  EXPECT_EQ(table.GetTable().at(L"k").first, L"v");

  // Switching files writes the dirty table back first; so does the destructor.
  std::ofstream(dir / "b.csv", std::ios::binary) << "x,1,\r\n";
  table.SetValue(L"k", "changed");
  table.MarkTouched();
  ASSERT_TRUE(table.ReadFromFile(b));
  EXPECT_EQ(orvtest::ReadFile(dir / "a.csv"), "k,changed,\r\n");
  EXPECT_EQ(table.GetTable().size(), 1u);
  {
    CSharedSystemConstant other(b);
    other.SetValue(L"y", "2");
    other.MarkTouched();
  }
  EXPECT_EQ(orvtest::ReadFile(dir / "b.csv"), "x,1,\r\ny,2,\r\n");
  // A read-only object never writes; an untouched one has nothing to write.
  {
    CSharedSystemConstant readOnly(b);
    readOnly.SetReadOnly(true);
    readOnly.SetValue(L"z", "3");
    readOnly.MarkTouched();
    readOnly.flush();
  }
  EXPECT_EQ(orvtest::ReadFile(dir / "b.csv"), "x,1,\r\ny,2,\r\n");
}
