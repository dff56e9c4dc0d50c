// The text file class on byte files in code pages and on UTF-16 files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packageviewer/model/StdioFileEx.h"
#include "platform/fs/FileIO.h"
#include "platform/text/Text.h"
#include "platform/testsupport/TestSupport.h"

namespace fs = std::filesystem;
using pellar::CStdioFileEx;

namespace {

// Each call makes its own temporary folder, so the fixed file name does not collide between cases.
std::wstring FileWith(const std::string& bytes) {
  const std::wstring path = orvtest::W(orvtest::MakeTempDir("stdio") / "f.txt");
  EXPECT_TRUE(plat::WriteAllToFile(path, bytes, plat::FileWrite::kTruncate));
  return path;
}

// Sets the code page before opening and reads until ReadString returns false. An empty line counts
// as a successful read, so the loop does not stop at it.
std::vector<std::wstring> Lines(const std::wstring& path, int codePage = CStdioFileEx::kAnsiCodePage) {
  CStdioFileEx file;
  file.SetCodePage(codePage);
  EXPECT_TRUE(file.Open(path, CStdioFileEx::modeRead | CStdioFileEx::typeText));
  std::vector<std::wstring> lines;
  std::wstring line;
  while (file.ReadString(line)) lines.push_back(line);
  EXPECT_TRUE(line.empty());  // the failed read at the end empties the text
  return lines;
}

}  // namespace

TEST(StdioFileEx, ReadsLinesOfByteFilesInTheirCodePage) {
  // Long enough to show that a line is not cut or split at some buffer size.
  const std::string longLine(10000, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    int codePage;
    std::vector<std::wstring> lines;
  } cases[] = {
      {"CR LF, an empty line, a last line without newline", "a=1\r\n\r\nlast", CStdioFileEx::kAnsiCodePage,
       {L"a=1", L"", L"last"}},
      {"a line of 10000 bytes", longLine + "\nnext\n", CStdioFileEx::kAnsiCodePage,
       {std::wstring(10000, L'x'), L"next"}},
      {"Shift_JIS in the ANSI code page", "\x8a\xb3\x8e\xd2\r\n", CStdioFileEx::kAnsiCodePage, {L"\u60a3\u8005"}},
      {"UTF-8 skips its three first bytes", "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\n", CStdioFileEx::kUtf8, {L"\u00e9t\u00e9"}},
      {"a NUL ends the line's text", std::string("ab\0cd\n", 6), CStdioFileEx::kAnsiCodePage, {L"ab"}},
      {"an empty file", "", CStdioFileEx::kAnsiCodePage, {}},
  };
  // A newline ends a line but starts no further one, so "next\n" gives no empty line after it. The
  // text with the NUL is built with its length, 6, because a plain literal would stop at the NUL;
  // the "cd" behind it is dropped, not returned as another line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Lines(FileWith(c.bytes), c.codePage), c.lines);
  }
}

TEST(StdioFileEx, RecognisesUtf16ByItsMarkAndSkipsItAgainAfterASeek) {
  // The literal is split so that the escapes end where they should: \xFE would otherwise swallow
  // the "a", and \0 the "1". The length 16 keeps the zero bytes.
  const std::wstring path = FileWith(std::string("\xFF\xFE" "a\0=\0" "1\0\r\0\n\0" "\x42\x30\n\0", 16));
  EXPECT_TRUE(CStdioFileEx::IsUnicodeFile(path));
  // Lines passes the ANSI code page here, yet the mark decides and the text is read as UTF-16.
  EXPECT_EQ(Lines(path), (std::vector<std::wstring>{L"a=1", L"\u3042"}));
  CStdioFileEx file;
  ASSERT_TRUE(file.Open(path, CStdioFileEx::modeRead));
  EXPECT_TRUE(file.IsUnicodeText());
  // (16 - 2) / 2 = 7: the mark is left out, but the CR and both LF count.
  EXPECT_EQ(file.GetCharacterCount(), 7u);
  std::wstring line;
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(file.Seek(0, CStdioFileEx::begin), 0);
  ASSERT_TRUE(file.ReadString(line));
  // Without skipping the mark again after the seek, the line would begin with U+FEFF.
  EXPECT_EQ(line, L"a=1");
  EXPECT_FALSE(CStdioFileEx::IsUnicodeFile(FileWith("a=1")));
  EXPECT_FALSE(CStdioFileEx::IsUnicodeFile(L"/nonexistent/file"));
}

TEST(StdioFileEx, WritesTheMarkAtTheStartAndTheTextAsGiven) {
  struct Case {
    const char* what;
    unsigned flags;
    int codePage;
    // Only a request: the Shift_JIS case sets it and still gets no mark.
    bool bMark;
    std::vector<std::wstring> texts;
    std::string bytes;
  } cases[] = {
      {"UTF-16", CStdioFileEx::modeUnicode, CStdioFileEx::kAnsiCodePage, true, {L"abc"},
       std::string("\xFF\xFE" "a\0b\0c\0", 8)},
      {"UTF-8", 0, CStdioFileEx::kUtf8, true, {L"\u00e9", L"\n"}, "\xEF\xBB\xBF\xC3\xA9\n"},
      {"UTF-8 without the mark", 0, CStdioFileEx::kUtf8, false, {L"a"}, "a"},
      {"Shift_JIS with a replacement", 0, CStdioFileEx::kAnsiCodePage, true, {L"\u3042\u00e9\r\n"}, "\x82\xa0#\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = orvtest::W(orvtest::MakeTempDir("stdiow") / "w.txt");
    {
      // The inner block destroys the file object before the bytes are read back from disk.
      CStdioFileEx file;
      file.SetCodePage(c.codePage);
      file.SetWriteByteOrderMark(c.bMark);
      ASSERT_TRUE(file.Open(path, CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | c.flags));
      // The UTF-8 case writes two texts and expects one mark, so only the first write may add it.
      // Its lone "\n" must stay one byte, with no CR put before it.
      for (const std::wstring& text : c.texts) EXPECT_TRUE(file.WriteString(text));
    }
    EXPECT_EQ(orvtest::ReadFile(plat::ToUtf8(path)), c.bytes);
  }
  // 10 bytes of UTF-16: the mark and four characters.
  CStdioFileEx file;
  ASSERT_TRUE(file.Open(FileWith(std::string("\xFF\xFE" "a\0b\0c\0d\0", 10)), CStdioFileEx::modeRead));
  EXPECT_EQ(file.GetCharacterCount(), 4u);
  file.Close();
  // The count belongs to the open file and drops to 0 on closing. The same object is then used for
  // an Open that has to report failure.
  EXPECT_EQ(file.GetCharacterCount(), 0u);
  EXPECT_FALSE(file.Open(L"/nonexistent/file", CStdioFileEx::modeRead));
}
