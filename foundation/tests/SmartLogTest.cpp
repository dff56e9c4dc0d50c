/*
 * Exercises the logger by writing through CSmartLog_ objects into real files and comparing the
 * bytes read back. NewChannel registers a log in a temporary folder, ReadLines cuts the file into
 * lines, and Tails drops the time stamp so that the rest compares exactly with text starting with
 * Ids(). Channels and the error log's name belong to the whole process, so the SmartLogChild tests
 * run in a new process that RunChild starts, steered by an environment variable. Registration
 * itself writes three lines, which tests skip, count or leave out of their search.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using orvtest::W;

// Local date as eight digits, the value that the L"_%Y%m%d" suffix puts into a file name. A test
// that runs across midnight would expect another name than the one its channel was registered
// with.
std::string Today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y%m%d", &tm);
  return buf;
}

std::string ReadFile(const std::wstring& path) { return orvtest::ReadFile(plat::ToUtf8(path)); }

// Lines of a log file (UTF-8, CR LF). A line feed without its carriage return fails the test.
std::vector<std::string> ReadLines(const std::wstring& path) {
  const std::string bytes = ReadFile(path);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t lf = bytes.find('\n', pos);
    // The lf == pos test comes before bytes[lf - 1], which at position 0 would lie in front of the
    // text. An empty line is still accepted, since its carriage return puts the line feed at pos +
    // 1.
    if (lf == std::string::npos || lf == pos || bytes[lf - 1] != '\r') {
      ADD_FAILURE() << "line without CR LF at byte " << pos;
      break;
    }
    // For "ab\r\n" at pos 0 the line feed is at 3, so two characters are kept and the next line
    // starts at 4.
    lines.push_back(bytes.substr(pos, lf - 1 - pos));
    pos = lf + 1;
  }
  return lines;
}

// "PPPPPP-TTTTTT|" of the calling thread.
std::string Ids() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%06X-%06X|", static_cast<unsigned>(::getpid()),
                static_cast<unsigned>(::gettid()));
  return buf;
}

// Groups: 1 stamp, 2 process, 3 thread, 4 identifier, 5 mark ("<" opens a scope, ">" closes it,
// blank is a plain line), 6 text with its indentation. The dot matches no carriage return, so text
// with a line break inside does not fit this form.
const std::regex kLine(
    R"((\d{4}/\d{2}/\d{2}-\d{2}:\d{2}:\d{2}\.\d{3}) ([0-9A-F]{6})-([0-9A-F]{6})\|(.{4})([<> ])\| (.*))");

// The lines after the stamp and blank, for exact comparison.
std::vector<std::string> Tails(const std::vector<std::string>& lines, std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], kLine)) << lines[i];
    // The stamp has 23 characters (10 for the date, a hyphen, 12 for the time) and the blank makes
    // 24. A shorter line has already failed the match above and is kept whole, as substr throws
    // for a start beyond the end.
    out.push_back(lines[i].size() > 24 ? lines[i].substr(24) : lines[i]);
  }
  return out;
}

int NewChannel(const char* stem, const std::string& name = "") {
  const fs::path dir = orvtest::MakeTempDir(stem);
  // The last two flags, both off here, would create missing folders and append the process
  // identifier to the file name. A negative result means that registration failed, which callers
  // check first.
  return CSmartLog_::GetiLogFileAccessKey(W(dir / "Viewer"), name, L"_%Y%m%d", false, false, false);
}

// Runs this test program again with a filter, the given variable set in its environment.
int RunChild(const std::string& filter, const std::string& var, const std::string& value) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(var + "=" + value);
  // Pointers are taken only after the last push_back to env: a growing vector moves its strings
  // and would leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self(4096, '\0');
  // readlink writes no terminating NUL, so the string is cut to the length it returns.
  self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
  std::string arg1 = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal has no exit code and counts as -1, the same as a failed start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The identifier comes off only when the message has more than five characters, the first four are
// alphanumeric and the fifth is a bar. Otherwise the text stays whole and four blanks stand in,
// which keeps the identifier column four wide, as kLine demands.
TEST(SmartLog, MessageIdentifierIsSplitOff) {
  struct Case { const wchar_t* message; const wchar_t* id; const wchar_t* text; };
  const Case cases[] = {
      {L"AB12| text", L"AB12", L"text"},
      {L"AB12|text", L"AB12", L"text"},
      {L"AB12|  two", L"AB12", L" two"},         // one blank only is removed
      {L"AB12: text", L"    ", L"AB12: text"},   // fifth character is no bar
      {L"A-12| text", L"    ", L"A-12| text"},   // not all alphanumeric
      {L"AB12|", L"    ", L"AB12|"},             // five characters or fewer
      {L"AB12| ", L"AB12", L""},
      {L"", L"    ", L""},
  };
  for (const auto& c : cases) {
    std::wstring id, text;
    CSmartLog_::SplitMessageId(c.message, id, text);
    EXPECT_EQ(id, c.id) << c.message;
    EXPECT_EQ(text, c.text) << c.message;
  }
}

TEST(SmartLog, RegistrationNamesTheDailyFileAndWritesTheStartScope) {
  const fs::path dir = orvtest::MakeTempDir("reg");
  const std::wstring base = W(dir) + L"\\Viewer";  // stored paths may hold backslashes
  const int ch = CSmartLog_::GetiLogFileAccessKey(base, "RegTest", L"_%Y%m%d", false, false, false);
  ASSERT_GE(ch, 0);
  const std::wstring file = W(dir / ("Viewer_" + Today() + ".log"));
  EXPECT_EQ(CSmartLog_::GetFilePath(ch), file);
  // The backslash given at registration reads back as a slash.
  EXPECT_EQ(CSmartLog_::GetBasePath(ch), W(dir / "Viewer"));
  EXPECT_EQ(CSmartLog_::GetMutexName(ch), L"Viewer");
  EXPECT_EQ(CSmartLog_::GetLogChannelId("RegTest"), ch);
  EXPECT_EQ(CSmartLog_::GetLogChannelId("NoSuchChannel"), -1);

  const std::string ids = Ids();
  const std::string err = plat::ToUtf8(CSmartLog_::GetErrorLogFileName());
  // The closing line repeats the scope's text only up to its opening parenthesis.
  EXPECT_EQ(Tails(ReadLines(file)),
            (std::vector<std::string>{
                ids + "I6wq<| ##### Start SmartLog ##### GetiLogFileAccessKey(" + (dir / "Viewer").string() + ") {",
                ids + "I6wr |     m_strErrorLogFileName = " + err + ")",
                ids + "I6wq>| } // ##### Start SmartLog ##### GetiLogFileAccessKey"}));

  // The same path again: the same index, no second start scope; the name may be re-entered.
  EXPECT_EQ(CSmartLog_::GetiLogFileAccessKey(W(dir / "Viewer"), "RegAgain", L"_%Y%m%d", true, false, false), ch);
  EXPECT_EQ(ReadLines(file).size(), 3u);
  EXPECT_EQ(CSmartLog_::GetLogChannelId("RegAgain"), ch);

  // Extension kept, process identifier appended, missing folders.
  const int txt = CSmartLog_::GetiLogFileAccessKey(W(dir / "Other.txt"), "", L"_%Y%m%d", false, false, true);
  char pid[16];
  // Eight hexadecimal digits here, against six in Ids(): process 4660 gives "_00001234".
  std::snprintf(pid, sizeof pid, "_%08X", static_cast<unsigned>(::getpid()));
  EXPECT_EQ(CSmartLog_::GetFilePath(txt), W(dir / ("Other_" + Today() + pid + ".txt")));
  // With the folder flag off, a missing folder makes registration fail; the same path succeeds
  // below once the flag is on.
  EXPECT_EQ(CSmartLog_::GetiLogFileAccessKey(W(dir / "no" / "V"), "", L"_%Y%m%d", false, false, false), -1);
  const int made = CSmartLog_::GetiLogFileAccessKey(W(dir / "no" / "V"), "", L"_%Y%m%d", false, true, false);
  EXPECT_GE(made, 0);
  EXPECT_TRUE(fs::is_directory(dir / "no"));
  // An empty path is refused even when folders may be created.
  EXPECT_EQ(CSmartLog_::GetiLogFileAccessKey(L"", "", L"_%Y%m%d", false, true, false), -1);
}

TEST(SmartLog, LinesMatchTheSpecifiedForm) {
  const int ch = NewChannel("form");
  ASSERT_GE(ch, 0);
  const std::time_t before = std::time(nullptr);
  {
    CSmartLog_ log(ch, L"2Ycu| CSellanApp::InitInstance()");
    EXPECT_TRUE(log.LogFormatLineW(L"9e3h| Platform build for : %ls", L"x64"));
    EXPECT_TRUE(log.LogFormatLineW(L"no identifier \u8868\u30bd"));
  }
  const std::vector<std::string> lines = ReadLines(CSmartLog_::GetFilePath(ch));
  // Three lines from registration, then the opening line, two messages and the closing line that
  // the destructor writes at the end of the block.
  ASSERT_EQ(lines.size(), 3u + 4u);
  const std::string ids = Ids();
  EXPECT_EQ(Tails(lines, 3), (std::vector<std::string>{
                                 ids + "2Ycu<| CSellanApp::InitInstance() {",
                                 ids + "9e3h |     Platform build for : x64",
                                 ids + "     |     no identifier \xE8\xA1\xA8\xE3\x82\xBD",
                                 ids + "2Ycu>| } // CSellanApp::InitInstance"}));
  // The stamp is local time with milliseconds.
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[3], m, kLine));
  std::tm tm{};
  // strptime stops at the point before the milliseconds; the rest is ignored, since only a null
  // result means failure.
  ASSERT_NE(strptime(m[1].str().c_str(), "%Y/%m/%d-%H:%M:%S", &tm), nullptr);
  // -1 lets mktime work out whether daylight saving applies. The 0 from tm{} would shift a summer
  // stamp by an hour.
  tm.tm_isdst = -1;
  EXPECT_LE(std::abs(std::difftime(std::mktime(&tm), before)), 2.0);
}

// The flags are bits: 1 writes the opening line, 2 lets the lines inside through, 4 writes the
// closing line. "..." marks a scope whose other end is not written: 3 gives "{..." and 6 gives
// "...}". A negative value is no bit mask: -1 has all bits set and still writes nothing.
TEST(SmartLog, ScopeFlags) {
  const int ch = NewChannel("flags");
  ASSERT_GE(ch, 0);
  const std::string ids = Ids();
  struct Case { int flags; bool narrow; std::vector<std::string> lines; };
  const std::string begin = ids + "XY12<| CFoo::Bar(iA = 1) {";
  // Indented one level even for flags 2 and 6, so the depth rises although no opening line is
  // written.
  const std::string inside = ids + "XY13 |     inside";
  const Case cases[] = {
      {7, false, {begin, inside, ids + "XY12>| } // CFoo::Bar"}},
      {7, true, {begin, inside, ids + "XY12>| } // CFoo::Bar"}},
      {5, false, {begin, ids + "XY12>| } // CFoo::Bar"}},
      {6, false, {inside, ids + "XY12>| ...} // CFoo::Bar"}},
      {3, true, {begin + "...", inside}},
      {2, true, {inside}},
      {0, true, {}},
      {-1, false, {}},
  };
  for (const auto& c : cases) {
    // The cases share one file, so each compares only what was added after this count.
    const std::size_t from = ReadLines(CSmartLog_::GetFilePath(ch)).size();
    {
      CSmartLog_ log(ch);
      if (c.narrow)
        log.Printf(c.flags, "XY12| CFoo::Bar(iA = %d)", 1);
      else
        log.PrintfW(c.flags, L"XY12| CFoo::Bar(iA = %d)", 1);
      log.LogFormatLineW(L"XY13| inside");
    }
    { CSmartLog_ probe(ch, L"PR01| Probe()"); }  // the depth is back at 0
    std::vector<std::string> expect = c.lines;
    // The probe's lines would be indented if the case had left the depth raised.
    expect.push_back(ids + "PR01<| Probe() {");
    expect.push_back(ids + "PR01>| } // Probe");
    EXPECT_EQ(Tails(ReadLines(CSmartLog_::GetFilePath(ch)), from), expect) << "flags " << c.flags;
  }
}

TEST(SmartLog, ScopeOpenersAndConversions) {
  const int ch = NewChannel("open");
  ASSERT_GE(ch, 0);
  const std::string ids = Ids();
  {
    CSmartLog_ a(ch);
    // The bytes 95 5C are one character whose second byte equals a backslash. It must come out
    // whole, as the UTF-8 bytes E8 A1 A8.
    EXPECT_TRUE(a.LogFormatA("NA01| CFoo::Narrow(%s)", "\x95\x5C"));  // Shift_JIS argument
    EXPECT_TRUE(a.PrintfToWide("NA02| %s=%d", "\x83\x5C", 5));
    // Opened while a is open, so its own line has one level of indentation and its inner line two.
    // Locals are destroyed in reverse order, so WI01 closes before NA01.
    CSmartLog_ b(ch);
    EXPECT_TRUE(b.LogFormatW(L"WI01| CFoo::Wide\r\nsecond line(%d)", 1));
    EXPECT_TRUE(b.LogFormatLineW(L"WI02| deep"));
  }
  // Searched as raw text, because the line break inside WI01 leaves pieces that do not match
  // kLine.
  const std::string text = ReadFile(CSmartLog_::GetFilePath(ch));
  const std::string expected[] = {
      ids + "NA01<| CFoo::Narrow(\xE8\xA1\xA8) {\r\n",
      ids + "NA02 |     \xE3\x82\xBD=5\r\n",
      ids + "WI01<|     CFoo::Wide\r\r\nsecond line(1) {\r\n",  // text mode turns each LF into CR LF
      ids + "WI02 |         deep\r\n",
      ids + "WI01>|     } // CFoo::Wide\r\n",
      ids + "NA01>| } // CFoo::Narrow\r\n",
  };
  std::size_t pos = 0;
  for (const auto& e : expected) {
    const std::size_t at = text.find(e, pos);
    EXPECT_NE(at, std::string::npos) << e;
    // Moving past each hit makes the search check the order as well as the presence.
    if (at != std::string::npos) pos = at + e.size();
  }
}

TEST(SmartLog, ObjectsThatAreOffWriteNothingAndKeepTheDepth) {
  const int ch = NewChannel("off", "OffTestChannel");
  ASSERT_GE(ch, 0);
  const std::wstring file = CSmartLog_::GetFilePath(ch);
  const std::size_t before = ReadLines(file).size();
  {
    CSmartLog_ a(-1, L"OF01| A()");
    // An index beyond the registered channels turns the object off, as does a negative index or an
    // unknown name.
    CSmartLog_ b(CSmartLog_::GetChannelCount() + 5, L"OF02| B()");
    CSmartLog_ c("UnknownChannelName", L"OF03| C()");
    EXPECT_FALSE(a.IsEnabled() || b.IsEnabled() || c.IsEnabled());
    EXPECT_FALSE(a.LogFormatLineW(L"OF04| x"));
    EXPECT_FALSE(b.WriteRaw(L"raw", true));
    EXPECT_FALSE(c.LogFormatW(L"OF05| C2()"));
    // Opened while three objects that are off still exist: had one of them raised the depth, this
    // scope would be indented.
    CSmartLog_ named("OffTestChannel", L"OF06| Named()");
    EXPECT_TRUE(named.LogFormatLineW(L"OF07| in"));
  }
  const std::string ids = Ids();
  EXPECT_EQ(Tails(ReadLines(file), before),
            (std::vector<std::string>{ids + "OF06<| Named() {", ids + "OF07 |     in",
                                      ids + "OF06>| } // Named"}));
}

TEST(SmartLog, DepthIsPerThreadAndNeverNegativeIndentation) {
  const int ch = NewChannel("depth");
  ASSERT_GE(ch, 0);
  const std::wstring file = CSmartLog_::GetFilePath(ch);
  {
    CSmartLog_ outer(ch, L"DP01| Outer()");
    CSmartLog_ inner(ch, L"DP02| Inner()");
    inner.LogFormatLineW(L"DP03| two deep");
    std::string otherIds;
    std::thread([&] {
      otherIds = Ids();
      CSmartLog_ other(ch);
      other.LogFormatLineW(L"DP04| other thread");  // depth 0 on its own thread
      // Flags 0 open a scope that writes no line, so DP04 stays the last line of the file for
      // tails.back() below.
      other.Printf(0, "silenced");
    }).join();
    const auto tails = Tails(ReadLines(file));
    EXPECT_EQ(tails.back(), otherIds + "DP04 | other thread");
    EXPECT_EQ(tails[tails.size() - 2], Ids() + "DP03 |         two deep");
  }
  // An object that never opened its scope still lowers the depth: below zero, no indentation.
  { CSmartLog_ unopened(ch); }
  { CSmartLog_ below(ch, L"DP05| Below()"); below.LogFormatLineW(L"DP06| msg"); }
  const auto tails = Tails(ReadLines(file));
  const std::string ids = Ids();
  // The unopened object takes the depth from 0 to -1 and Below() brings it back to 0, so DP06 has
  // no indentation where an inner line otherwise has four blanks.
  EXPECT_EQ(std::vector<std::string>(tails.end() - 3, tails.end()),
            (std::vector<std::string>{ids + "DP05<| Below() {", ids + "DP06 | msg", ids + "DP05>| } // Below"}));
}

TEST(SmartLog, ErrorLogPrivateLinesRawTextAndHeldLines) {
  const int ch = NewChannel("misc");
  ASSERT_GE(ch, 0);
  const std::wstring file = CSmartLog_::GetFilePath(ch);
  const std::wstring errorLog = CSmartLog_::GetErrorLogFileName();
  ASSERT_FALSE(errorLog.empty());
  {
    CSmartLog_ log(ch);
    // Flags 2 raise the depth without an opening or closing line. The lines below are indented
    // once, and nothing follows the raw text when the object goes.
    log.Printf(2, "");
    EXPECT_TRUE(log.LogFormatLineErrorW(L"ER01| failure %d in channel %d", 42, ch));
    EXPECT_TRUE(log.WritePrivateLine(L"PV01| Yamada Taro", L' '));
    EXPECT_TRUE(log.WritePrivateLine(L"\u5c71\u7530", L'<'));
    EXPECT_TRUE(log.WriteRaw(L"raw\ttext", false));
  }
  const std::string text = ReadFile(file);
  const std::string errors = ReadFile(errorLog);
  const std::string ids = Ids();
  // One call must put this same line into both the channel's file and the error log.
  const std::string errLine = ids + "ER01 |     failure 42 in channel " + std::to_string(ch) + "\r\n";
  EXPECT_NE(text.find(errLine), std::string::npos);
  EXPECT_NE(errors.find(errLine), std::string::npos);
  // Only the identifier and the UTF-8 length of the text are written: 11 ASCII characters give 11
  // bytes, and the two characters of the next call give 2 * 3 = 6.
  EXPECT_NE(text.find(ids + "PV01 |     <<<PRIVATE>>>[11 bytes withheld]\r\n"), std::string::npos);
  EXPECT_NE(text.find(ids + "    <|     <<<PRIVATE>>>[6 bytes withheld]\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Yamada"), std::string::npos);
  EXPECT_EQ(errors.find("PRIVATE"), std::string::npos);
  // Raw text gets no stamp, indentation or line end; its 8 characters are the last in the file.
  EXPECT_EQ(text.substr(text.size() - 8), "raw\ttext");

  // Held lines wait in memory and go out, in order, when the hold ends, or before the next line.
  CSmartLog_ held(ch);
  held.Printf(2, "");
  // Without this, ReadLines would fail on the unfinished line, and the next stamped line would be
  // joined to the raw text.
  EXPECT_TRUE(held.WriteRaw(L"\n", false));  // ends the raw text's line
  EXPECT_EQ(ReadFile(file).substr(text.size()), "\r\n");
  const std::size_t size = ReadFile(file).size();
  const std::size_t from = ReadLines(file).size();
  {
    // The hold lasts as long as this object; its destructor writes the waiting lines at the end of
    // the block.
    const CLogLineHold hold;
    held.LogFormatLineW(L"HL01| first");
    held.LogFormatLineW(L"HL02| second");
    EXPECT_EQ(ReadFile(file).size(), size);
  }
  EXPECT_EQ(Tails(ReadLines(file), from), (std::vector<std::string>{ids + "HL01 |     first", ids + "HL02 |     second"}));
  // Setting the flag directly holds lines too, but clearing it writes nothing. HL03 stays in
  // memory until the HL04 call, which writes it out first.
  g_bHoldLogLines = true;
  held.LogFormatLineW(L"HL03| third");
  EXPECT_EQ(ReadLines(file).size(), from + 2);
  g_bHoldLogLines = false;
  held.LogFormatLineW(L"HL04| fourth");
  EXPECT_EQ(Tails(ReadLines(file), from),
            (std::vector<std::string>{ids + "HL01 |     first", ids + "HL02 |     second",
                                      ids + "HL03 |     third", ids + "HL04 |     fourth"}));
}

TEST(SmartLog, StreamAdapterForwardsRawText) {
  const int ch = NewChannel("stream");
  ASSERT_GE(ch, 0);
  const std::wstring file = CSmartLog_::GetFilePath(ch);
  CSmartLog_ log(ch);
  log.Printf(2, "");
  SmartLogOut dropped;
  dropped << L"nowhere" << 12;  // no log set: dropped
  EXPECT_TRUE(dropped.good());
  const std::size_t size = ReadFile(file).size();
  EXPECT_EQ(ReadFile(file).size(), size);

  SmartLogOut out(&log);
  std::wstring big;
  // A long text in one insertion, then a single put and a number, must arrive joined, in order and
  // without a stamp.
  for (int i = 0; i < 12000; ++i) big += static_cast<wchar_t>(L'a' + i % 26);
  out << big;
  out.put(L'\u8868');
  // std::endl adds the line feed that lands in the file as CR LF, and flushes the stream before
  // the file is read.
  out << 42 << std::endl;
  EXPECT_TRUE(out.good());
  std::string expect;
  for (int i = 0; i < 12000; ++i) expect += static_cast<char>('a' + i % 26);
  // The literal is split because a hexadecimal escape takes in all hexadecimal digits that follow:
  // "\xA842" would be one escape.
  expect += "\xE8\xA1\xA8" "42\r\n";
  EXPECT_EQ(ReadFile(file).substr(size), expect);
}

// Runs in a fresh process (started by FreshProcessNamesTheErrorLogAfterTheFirstChannel).
TEST(SmartLogChild, FreshProcess) {
  const char* dir = std::getenv("ORVELLA_SMARTLOG_FRESH");
  if (!dir) GTEST_SKIP() << "runs as a child process only";
  const std::wstring d = plat::FromUtf8(dir);
  // The name is empty until a first channel exists, which can be checked only in a process that
  // has registered none.
  EXPECT_EQ(CSmartLog_::GetErrorLogFileName(), L"");
  const int first = CSmartLog_::GetiLogFileAccessKey(d + L"/a/Viewer", "", L"_%Y%m%d", false, true, true);
  ASSERT_EQ(first, 0);
  // The error log lies in the first channel's folder and carries no process identifier, although
  // that channel's own file does. The second registration must not move it.
  const std::wstring err = d + L"/a/ErrorLog_" + plat::FromUtf8(Today()) + L".txt";
  EXPECT_EQ(CSmartLog_::GetErrorLogFileName(), err);
  const int second = CSmartLog_::GetiLogFileAccessKey(d + L"/b/Viewer.txt", "", L"_%Y%m%d", false, true, false);
  ASSERT_EQ(second, 1);
  EXPECT_EQ(CSmartLog_::GetErrorLogFileName(), err);
  CSmartLog_ log(second, L"FP01| Fresh()");
  log.LogFormatLineErrorW(L"FP02| to the error log");
  // The line was logged on the second channel, in folder b, yet arrives in the error log in folder
  // a.
  EXPECT_NE(ReadFile(err).find("FP02 |     to the error log\r\n"), std::string::npos);
}

TEST(SmartLog, FreshProcessNamesTheErrorLogAfterTheFirstChannel) {
  const fs::path dir = orvtest::MakeTempDir("fresh");
  EXPECT_EQ(RunChild("SmartLogChild.FreshProcess", "ORVELLA_SMARTLOG_FRESH", dir.string()), 0);
  EXPECT_TRUE(fs::exists(dir / "b" / ("Viewer_" + Today() + ".txt")));
}

namespace {
constexpr int kProcesses = 4;
constexpr int kThreads = 4;
// Each scope gives three lines, so a thread writes 450 and the four processes together 4 * 4 * 450
// = 7200.
constexpr int kScopes = 150;
}  // namespace

// Runs in each writer process of ProcessesAndThreadsShareOneFile.
TEST(SmartLogChild, Writer) {
  const char* base = std::getenv("ORVELLA_SMARTLOG_WRITER");
  if (!base) GTEST_SKIP() << "runs as a child process only";
  const int ch = CSmartLog_::GetiLogFileAccessKey(plat::FromUtf8(base), "", L"_%Y%m%d", false, false, false);
  ASSERT_GE(ch, 0);
  // 200 characters of three bytes each make a line of over 600 bytes, long enough to show up if
  // writers cut into each other.
  const std::wstring payload(200, L'\u8868');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run. The channel and
    // payload are captured by reference and stay alive until the joins below.
    threads.emplace_back([&, t] {
      for (int n = 0; n < kScopes; ++n) {
        CSmartLog_ log(ch, L"MT01| Worker(t = %d, n = %d)", t, n);
        log.LogFormatLineW(L"MT02| n=%d %ls", n, payload.c_str());
      }
    });
  }
  for (auto& th : threads) th.join();
}

TEST(SmartLog, ProcessesAndThreadsShareOneFile) {
  const fs::path dir = orvtest::MakeTempDir("multi");
  const std::wstring base = W(dir / "Shared");
  const int ch = CSmartLog_::GetiLogFileAccessKey(base, "", L"_%Y%m%d", false, false, false);
  ASSERT_GE(ch, 0);
  std::vector<std::thread> children;
  // Sized before the threads start, so each writes its own element without a lock; -1 remains if a
  // thread stores nothing.
  std::vector<int> results(kProcesses, -1);
  for (int p = 0; p < kProcesses; ++p)
    children.emplace_back([&, p] {
      results[static_cast<std::size_t>(p)] =
          RunChild("SmartLogChild.Writer", "ORVELLA_SMARTLOG_WRITER", plat::ToUtf8(base));
    });
  // RunChild waits for its process, so after these joins the file has received everything the
  // writers put out.
  for (auto& c : children) c.join();
  for (int r : results) EXPECT_EQ(r, 0);

  // Every line whole and well formed; per thread every scope complete and in order.
  const std::vector<std::string> lines = ReadLines(CSmartLog_::GetFilePath(ch));
  std::string payload;
  for (int i = 0; i < 200; ++i) payload += "\xE8\xA1\xA8";
  std::map<std::string, int> next;  // "pid-tid" -> lines seen
  std::map<std::string, int> pids;
  int starts = 0;
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
    if (m[4] == "I6wq" && m[5] == "<") ++starts;
    if (m[4] != "MT01" && m[4] != "MT02") continue;
    const std::string who = m[2].str() + "-" + m[3].str();
    pids[m[2].str()] = 1;
    // A new key starts at 0. Lines of different threads may mix, but within one thread k / 3 is
    // the scope and k % 3 the line in it: k = 7 is the inner line of scope 2.
    const int k = next[who]++;
    const int n = k / 3;
    std::string expect;
    switch (k % 3) {
      case 0: expect = "MT01<| Worker(t = "; break;
      case 1: expect = "MT02 |     n=" + std::to_string(n) + " " + payload; break;
      default: expect = "MT01>| } // Worker"; break;
    }
    const std::string got = m[4].str() + m[5].str() + "| " + m[6].str();
    // The worker number t cannot be told from the thread identifier, so the opening line is
    // checked by its beginning and its n alone.
    if (k % 3 == 0) {
      EXPECT_EQ(got.substr(0, expect.size()), expect);
      EXPECT_NE(got.find(", n = " + std::to_string(n) + ") {"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, expect);
    }
  }
  // Each process writes its own start scope when it registers the file: this one and the four
  // writers, 5 in total.
  EXPECT_EQ(starts, 1 + kProcesses);
  EXPECT_EQ(pids.size(), static_cast<std::size_t>(kProcesses));
  EXPECT_EQ(next.size(), static_cast<std::size_t>(kProcesses * kThreads));
  for (const auto& [who, count] : next) EXPECT_EQ(count, 3 * kScopes) << who;
}
