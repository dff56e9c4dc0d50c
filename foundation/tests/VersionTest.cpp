/*
 * Checks reading and comparing of file versions, version strings, fixed-info fields and file
 * times. Most version tests write a record with chosen numbers into a small data file through
 * FileWithVersion and read it back through the path-based functions; one reads the built test
 * program instead. Files that are missing or carry no record are checked for their neutral
 * results: empty text, zero, or a comparison as 0.0.0.0. File times are expected in 100-ns units
 * since 1601.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "BuildVersion.h"
#include "foundation/Version/FileVersion.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// A data file carrying a version record.
fs::path FileWithVersion(const VersionRecordSpec& spec) {
  // Each call gets its own directory, so a test can hold several of these files although they
  // share one name.
  const fs::path file = orvtest::MakeTempDir("ver") / "Satellite.res";
  std::ofstream(file, std::ios::binary) << "data";
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_TRUE(WriteVersionRecord(file.wstring(), spec));
  return file;
}

const VersionString kEnglish[] = {{u"FileDescription", u"Viewer"}, {u"LegalCopyright", u"(C) E"}};
// There is no LegalCopyright here on purpose: a lookup in this table must come back empty and not
// fall back to the English one.
const VersionString kJapanese[] = {{u"FileDescription", u"ビューア"}};
const VersionStringTable kTables[] = {{0x0409, 0x04B0, kEnglish}, {0x0411, 0x04B0, kJapanese}};
// The order is the reverse of kTables, so a reader that took the first table instead of the first
// translation would return the English text.
const DWORD kJapaneseFirst[] = {MakeTranslation(0x0411, 0x04B0), MakeTranslation(0x0409, 0x04B0)};

}  // namespace

// The expected numbers come from BuildVersion.h, so this also shows that the build put its version
// into the executable.
TEST(FileVersion, OfTheBuiltProgram) {
  const std::wstring self = fs::path(ORVELLA_BIN_DIR "/foundation_tests").wstring();
  EXPECT_EQ(GetFileVersionText(self), build_version::kVersionText);
  EXPECT_EQ(GetProductVersionText(self), build_version::kVersionText);
  EXPECT_EQ(GetFileVersionInfoString(self, L"CompanyName"), L"Halvex");
  EXPECT_EQ(GetFileVersionInfoString(self, L"LegalCopyright"), L"Copyright (C) Halvex");
  EXPECT_EQ(CompareFileVersion(self, build_version::kMajor, build_version::kMinor,
                               build_version::kPatch, build_version::kTweak),
            0);
}

TEST(FileVersion, PartsTextAndComparison) {
  // The first four numbers are the file version, the last four the product version; 65535 is the
  // largest value a 16-bit part can hold.
  const fs::path file = FileWithVersion(
      {MakeFixedFileInfo(2, 930, 0, 7, 5, 6, 7, 65535), kJapaneseFirst, kTables});
  EXPECT_EQ(GetFileVersionText(file.wstring()), L"2.930.0.7");
  EXPECT_EQ(GetProductVersionText(file.wstring()), L"5.6.7.65535");
  WORD w[4] = {};
  GetFileVersionParts(file.wstring(), w[0], w[1], w[2], w[3]);
  EXPECT_EQ(w[0], 2);
  EXPECT_EQ(w[1], 930);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[3], 7);
  const struct {
    WORD parts[4];
    int expected;
  } cases[] = {
      {{2, 930, 1, 0}, -1}, {{2, 930, 0, 7}, 0}, {{2, 930, 0, 6}, 1},
      {{2, 929, 9, 9}, 1},  {{3, 0, 0, 0}, -1},  {{1, 65535, 65535, 65535}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareFileVersion(file.wstring(), c.parts[0], c.parts[1], c.parts[2], c.parts[3]),
              c.expected)
        << c.parts[0] << "." << c.parts[1] << "." << c.parts[2] << "." << c.parts[3];
  const auto info = GetFixedFileInfo(file.wstring());
  ASSERT_TRUE(info);
  // The high word holds the major part and the low word the minor: 2 gives 0x0002 and 930 gives
  // 0x03A2.
  EXPECT_EQ(info->dwFileVersionMS, 0x000203A2u);
}

TEST(FileVersion, StringsComeFromTheFirstTranslation) {
  const fs::path japanese = FileWithVersion({MakeFixedFileInfo(1, 0, 0, 0, 1, 0, 0, 0),
                                             kJapaneseFirst, kTables});
  EXPECT_EQ(GetFileVersionInfoString(japanese.wstring(), L"FileDescription"), L"ビューア");
  EXPECT_EQ(GetFileVersionInfoString(japanese.wstring(), L"LegalCopyright"), L"");  // not in 0411

  const DWORD englishFirst[] = {MakeTranslation(0x0409, 0x04B0)};
  const fs::path english =
      FileWithVersion({MakeFixedFileInfo(1, 0, 0, 0, 1, 0, 0, 0), englishFirst, kTables});
  EXPECT_EQ(GetFileVersionInfoString(english.wstring(), L"FileDescription"), L"Viewer");

  // With no translation listed there is no table to choose, so the lookup is empty although the
  // tables are in the record.
  const fs::path none = FileWithVersion({MakeFixedFileInfo(1, 0, 0, 0, 1, 0, 0, 0), {}, kTables});
  EXPECT_EQ(GetFileVersionInfoString(none.wstring(), L"FileDescription"), L"");
}

TEST(FileVersion, FileWithoutVersionBlock) {
  const fs::path file = orvtest::MakeTempDir("ver") / "plain.txt";
  std::ofstream(file) << "text";
  for (const fs::path& p : {file, file.parent_path() / "missing.dll"}) {
    EXPECT_EQ(GetFixedFileInfo(p.wstring()), nullptr);
    EXPECT_EQ(GetFileVersionText(p.wstring()), L"");
    EXPECT_EQ(GetProductVersionText(p.wstring()), L"");
    EXPECT_EQ(GetFileVersionInfoString(p.wstring(), L"CompanyName"), L"");
    // The outputs are left as they were when there is no version: four nines still add up to 36.
    WORD w[4] = {9, 9, 9, 9};
    GetFileVersionParts(p.wstring(), w[0], w[1], w[2], w[3]);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 36);
    EXPECT_EQ(CompareFileVersion(p.wstring(), 0, 0, 0, 0), 0);
    EXPECT_EQ(CompareFileVersion(p.wstring(), 0, 0, 0, 1), -1);
  }
}

TEST(FileVersion, CreationTimeOfTheFirstMatch) {
  const fs::path dir = orvtest::MakeTempDir("ctime");
  // Windows file time of now, in 100-ns units since 1601.
  const auto now = [] {
    const auto since1970 = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // 11644473600 is the number of seconds from 1601 to 1970, and one second is 10000000 units of
    // 100 ns.
    return static_cast<std::uint64_t>(since1970.count() + 11644473600LL) * 10000000ULL;
  };
  const std::uint64_t before = now();
  std::ofstream(dir / "b.log") << "b";
  std::ofstream(dir / "A.LOG") << "a";
  // now() drops the fraction of a second, so a file made at 12.7 s would lie above a bound of 12;
  // the extra second raises it to 13.
  const std::uint64_t after = now() + 10000000ULL;
  // A plain name and two patterns; "?.Log" fits both files only if case is ignored. Whichever
  // match comes first, its time lies within the bounds.
  for (const fs::path& p : {dir / "b.log", dir / "*.log", dir / "?.Log"}) {
    const std::uint64_t t = GetFileCreationTime(p.wstring());
    EXPECT_GE(t, before) << p;
    EXPECT_LE(t, after) << p;
  }
  EXPECT_EQ(GetFileCreationTime((dir / "*.txt").wstring()), 0u);
  EXPECT_EQ(GetFileCreationTime((dir / "none" / "x").wstring()), 0u);
}

// Parts are compared from the left as unsigned numbers; read as signed 16-bit values, 65535 would
// be -1 and sort below 1.
TEST(FileVersion, VersionPartsCompareNumerically) {
  const struct {
    WORD a[4], b[4];
    int expected;
  } cases[] = {
      {{2, 0, 5, 1}, {2, 0, 10, 0}, -1},  // build 5 < 10, though "5" > "10" as text
      {{1, 2, 3, 4}, {1, 2, 3, 4}, 0},
      {{1, 0, 0, 65535}, {1, 0, 0, 1}, 1},
      {{65535, 0, 0, 0}, {1, 65535, 65535, 65535}, 1},
      {{0, 0, 0, 0}, {0, 0, 0, 1}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersionParts(c.a, c.b), c.expected) << c.a[0] << "." << c.a[1] << "." << c.a[2] << "." << c.a[3];
    // Swapping the arguments must flip the sign, and 0 stays 0.
    EXPECT_EQ(CompareVersionParts(c.b, c.a), -c.expected);
  }
}

TEST(FileVersion, TwoFilesAndTheirProductVersions) {
  VS_FIXEDFILEINFO older = MakeFixedFileInfo(2, 0, 5, 1, 7, 0, 0, 0);
  older.dwFileFlags = 0x2;
  older.dwFileOS = 0x40004;
  older.dwFileType = 2;
  older.dwFileSubtype = 7;
  const fs::path a = FileWithVersion({older, kJapaneseFirst, kTables});
  // This file has the higher file version but the lower product version, so a function that read
  // the wrong one of the two would give the opposite sign.
  const fs::path b = FileWithVersion({MakeFixedFileInfo(2, 0, 10, 0, 6, 9, 9, 9), kJapaneseFirst, kTables});
  const fs::path none = a.parent_path() / "missing.exe";
  EXPECT_EQ(CompareFileVersions(a.wstring(), b.wstring()), -1);
  EXPECT_EQ(CompareFileVersions(b.wstring(), a.wstring()), 1);
  EXPECT_EQ(CompareProductVersions(a.wstring(), b.wstring()), 1);  // 7.0.0.0 > 6.9.9.9
  EXPECT_EQ(CompareFileVersions(a.wstring(), a.wstring()), 0);
  // No version information counts as 0.0.0.0.
  EXPECT_EQ(CompareFileVersions(none.wstring(), a.wstring()), -1);
  EXPECT_EQ(CompareProductVersions(none.wstring(), none.wstring()), 0);
  EXPECT_EQ(CompareProductVersion(b.wstring(), 6, 9, 9, 10), -1);
  EXPECT_EQ(CompareProductVersion(b.wstring(), 6, 9, 9, 9), 0);
  WORD w[4] = {1, 1, 1, 1};
  GetProductVersionParts(b.wstring(), w[0], w[1], w[2], w[3]);
  EXPECT_EQ((std::array<WORD, 4>{w[0], w[1], w[2], w[3]}), (std::array<WORD, 4>{6, 9, 9, 9}));

  EXPECT_EQ(GetFixedFileFlags(a.wstring()), 0x2u);
  EXPECT_EQ(GetFixedFileOS(a.wstring()), 0x40004u);
  EXPECT_EQ(GetFixedFileType(a.wstring()), 2u);
  EXPECT_EQ(GetFixedFileSubtype(a.wstring()), 7u);
  // The OR is zero only if each of the four getters returns zero for the missing file.
  EXPECT_EQ(GetFixedFileFlags(none.wstring()) | GetFixedFileOS(none.wstring()) | GetFixedFileType(none.wstring()) |
                GetFixedFileSubtype(none.wstring()),
            0u);

  // The narrow entries read the path in the ANSI code page (CP932 here).
  const fs::path kanji = a.parent_path() / fs::path(u8"\u7248.exe");
  fs::copy_file(a, kanji);
  const std::string narrow = WideToCodePage(FromUtf8(kanji.string()), plat::CP_THREAD_ACP);
  // One byte for the slash, two for the kanji in CP932 and four for ".exe"; in UTF-8 the kanji
  // would take three.
  EXPECT_EQ(narrow.size(), a.parent_path().string().size() + 1 + 2 + 4);
  EXPECT_EQ(CompareFileVersion(narrow, 2, 0, 5, 1), 0);
  EXPECT_EQ(CompareFileVersions(narrow, b.string()), -1);
  EXPECT_EQ(CompareProductVersion(narrow, 7, 0, 0, 0), 0);
  EXPECT_EQ(GetFixedFileSubtype(narrow), 7u);
  GetFileVersionParts(narrow, w[0], w[1], w[2], w[3]);
  EXPECT_EQ((std::array<WORD, 4>{w[0], w[1], w[2], w[3]}), (std::array<WORD, 4>{2, 0, 5, 1}));
}

TEST(FileVersion, LastAccessTime) {
  const fs::path dir = orvtest::MakeTempDir("atime");
  const fs::path file = dir / "seen.dat";
  std::ofstream(file) << "x";
  // A fixed access time, set through the file system: 2001-02-03 04:05:06.5 UTC.
  const std::string native = file.string();
  // The first entry is the access time, the second the modification time. They differ by half a
  // second, so returning the wrong one would fail.
  const struct timespec times[2] = {{981173106, 500000000}, {981173106, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
  // The half second is 500000000 ns, or 5000000 units of 100 ns, so the fraction must survive the
  // conversion.
  const std::uint64_t expected = (981173106ULL + 11644473600ULL) * 10000000ULL + 5000000ULL;
  EXPECT_EQ(GetFileLastAccessTime(file.wstring()), expected);
  EXPECT_EQ(GetFileLastAccessTime(file.string()), expected);
  EXPECT_EQ(GetFileLastAccessTime((dir / "missing").wstring()), 0u);
  EXPECT_EQ(GetFileCreationTime((dir / "missing").string()), 0u);
}
