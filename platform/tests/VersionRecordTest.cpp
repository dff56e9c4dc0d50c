/*
 * Tests version records from both sides: the one carried by the built test program, and records
 * made here from a small English and Japanese specification. Block fetches a file's record with
 * the size call followed by the data call, and Text looks up one string in it. The results are
 * compared with the build's constants or with the values in kSpec. The last test gives the reader
 * damaged, cut and prefixed bytes, then checks the error codes and the refusal of a short buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuildVersion.h"
#include "platform/error/WinError.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/version/WinVer.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Returns an empty vector when the size is 0 or the data call fails, so callers test empty()
// before querying. The handle starts at 1 so that the check shows the size call really sets it to
// 0.
std::vector<unsigned char> Block(const std::wstring& path) {
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<unsigned char> block(size);
  if (size && !GetFileVersionInfoW(path.c_str(), handle, size, block.data())) block.clear();
  return block;
}

std::wstring Text(const std::vector<unsigned char>& block, const wchar_t* sub) {
  void* p = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), sub, &p, &len)) return L"<none>";
  const std::wstring s(static_cast<const wchar_t*>(p));
  EXPECT_EQ(len, s.size() + 1);
  return s;
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
  // file closed before a test reads it.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

const VersionString kEnglish[] = {{u"FileDescription", u"English"}, {u"CompanyName", u"Halvex"}};
const VersionString kJapanese[] = {{u"FileDescription", u"日本語の説明"}};
const VersionStringTable kTables[] = {{0x0409, 0x04B0, kEnglish}, {0x0411, 0x04B0, kJapanese}};
// Japanese comes first here but second in kTables, so a test can tell that the translation list
// keeps its own order.
const DWORD kTranslations[] = {MakeTranslation(0x0411, 0x04B0), MakeTranslation(0x0409, 0x04B0)};
const VersionRecordSpec kSpec = {MakeFixedFileInfo(2, 930, 0, 7, 3, 1, 4, 1), kTranslations,
                                 kTables};

}  // namespace

TEST(VersionRecord, BuiltBinaryCarriesTheProjectVersion) {
  const std::wstring self = FromUtf8(ORVELLA_BIN_DIR "/platform_tests");
  const std::vector<unsigned char> block = Block(self);
  ASSERT_FALSE(block.empty());
  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &p, &len));
  ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  // Each DWORD holds two parts, the first in the high 16 bits.
  EXPECT_EQ(fixed->dwFileVersionMS, (DWORD{build_version::kMajor} << 16) | build_version::kMinor);
  EXPECT_EQ(fixed->dwFileVersionLS, (DWORD{build_version::kPatch} << 16) | build_version::kTweak);
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 4u);
  // The language is in the low word and the code page in the high word, while the key in the
  // string paths below writes the language first: 040904b0.
  EXPECT_EQ(*static_cast<const DWORD*>(p), 0x04B00409u);
  EXPECT_EQ(Text(block, L"\\StringFileInfo\\040904b0\\CompanyName"), L"Halvex");
  EXPECT_EQ(Text(block, L"\\StringFileInfo\\040904b0\\FileVersion"), build_version::kVersionText);
}

TEST(VersionRecord, DataFileRecordIsFoundAndQueried) {
  const fs::path file = orvtest::MakeTempDir("ver") / "strings.res";
  WriteBytes(file, "resource data before the record");
  ASSERT_TRUE(WriteVersionRecord(file.wstring(), kSpec));
  std::vector<unsigned char> block = Block(file.wstring());
  ASSERT_FALSE(block.empty());
  // The block may be moved: everything in it is relative.
  std::vector<unsigned char> moved(block.size() + 4);
  std::memcpy(moved.data() + 4, block.data(), block.size());
  // Overwrites the first buffer, so a lookup that still depended on it would meet 0xEE bytes
  // instead of passing by chance.
  block.assign(block.size(), 0xEE);
  const std::vector<unsigned char> copy(moved.begin() + 4, moved.end());

  // Table keys and string names match in either case. A string missing from the Japanese table is
  // not taken from the English one, a shortened key finds nothing, and a table by itself is not a
  // string value.
  const struct {
    const wchar_t* sub;
    std::wstring text;
  } queries[] = {
      {L"\\StringFileInfo\\041104b0\\FileDescription", L"日本語の説明"},
      {L"\\StringFileInfo\\041104B0\\filedescription", L"日本語の説明"},
      {L"\\StringFileInfo\\040904b0\\FileDescription", L"English"},
      {L"\\StringFileInfo\\041104b0\\CompanyName", L"<none>"},
      {L"\\StringFileInfo\\0411\\FileDescription", L"<none>"},
      {L"\\StringFileInfo\\041104b0", L"<none>"},
      {L"\\Other\\Translation", L"<none>"},
  };
  for (const auto& q : queries) EXPECT_EQ(Text(copy, q.sub), q.text) << ToUtf8(q.sub);

  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", &p, &len));
  ASSERT_EQ(len, 8u);
  EXPECT_EQ(static_cast<const DWORD*>(p)[0], 0x04B00411u);
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", &p, &len));
  EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(p)->dwProductVersionLS, 0x00040001u);
  // The ANSI form gives CP932 text.
  ASSERT_TRUE(VerQueryValueA(copy.data(), "\\StringFileInfo\\041104b0\\FileDescription", &p, &len));
  const std::string ansi(static_cast<const char*>(p));
  // The length here counts bytes: six characters of two bytes each and the NUL make 13.
  EXPECT_EQ(len, ansi.size() + 1);
  EXPECT_EQ(CodePageToWide(ansi, CP_ACP), L"日本語の説明");
}

TEST(VersionRecord, DamagedOrMissingRecordsAreNotTaken) {
  const fs::path dir = orvtest::MakeTempDir("ver");
  const auto record = BuildVersionRecord(kSpec);
  // Built from iterators, so zero bytes inside the record do not end the string.
  const std::string good(record.begin(), record.end());
  const std::string marker(reinterpret_cast<const char*>(kVersionRecordMarker.data()), 16);
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x01;
  // The last two rows need a reader that goes on searching after a marker whose record turns out
  // bad.
  const struct {
    const char* what;
    std::string bytes;
    bool found;
  } cases[] = {
      {"record", good, true},
      {"one bit changed", flipped, false},
      {"cut short", good.substr(0, good.size() - 1), false},
      {"lone marker", marker, false},
      {"empty", "", false},
      {"false start, then a record", marker + "\xff\xff\xff\xff" + good, true},
      {"damaged, then a good record", flipped + good, true},
  };
  for (const auto& c : cases) {
    const fs::path file = dir / "file.bin";
    WriteBytes(file, c.bytes);
    // Made anew for each case, so tables read in an earlier one cannot satisfy the checks.
    VersionRecordData data;
    EXPECT_EQ(ReadVersionRecord(file.wstring(), data), c.found) << c.what;
    if (c.found) {
      // 2 in the high word and 930, which is 0x3A2, in the low word.
      EXPECT_EQ(data.fixed.dwFileVersionMS, 0x000203A2u) << c.what;
      EXPECT_EQ(data.tables.size(), 2u);
    }
  }

  WriteBytes(dir / "plain.txt", "no record here");
  DWORD handle = 0;
  EXPECT_EQ(GetFileVersionInfoSizeW((dir / "plain.txt").wstring().c_str(), &handle), 0u);
  // Read directly after the failing call, before another call can replace the code. A file without
  // a record and a missing file must give different codes.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(GetFileVersionInfoSizeW((dir / "missing").wstring().c_str(), &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Too small a buffer is refused, not overrun.
  WriteBytes(dir / "file.bin", good);
  const DWORD size = GetFileVersionInfoSizeW((dir / "file.bin").wstring().c_str(), &handle);
  // One byte too short, and filled with 0xAB so that even a partial write would show.
  std::vector<unsigned char> small(size - 1, 0xAB);
  EXPECT_FALSE(GetFileVersionInfoW((dir / "file.bin").wstring().c_str(), 0, size - 1, small.data()));
  EXPECT_EQ(small, std::vector<unsigned char>(size - 1, 0xAB));
  EXPECT_EQ(orvtest::ReadFile(dir / "file.bin"), good);
}
