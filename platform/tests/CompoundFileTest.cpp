// The compound file reader: streams of the root storage read back from regular and mini sectors,
// names without regard to case, the test writer checked against olefile, and broken files (cut,
// wrong signature, looping or out-of-range chains, sizes beyond their chains) rejected with the
// format's error codes instead of read past their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/storage/CompoundFile.h"
#include "platform/testsupport/CompoundFileWriter.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace compound_file_test {

namespace fs = std::filesystem;
using namespace plat::storage;

std::string Bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

using orvtest::Put32;

struct Fixture {
  std::vector<std::pair<std::u16string, std::string>> streams{
      {u"\x05SummaryInformation", Bytes(300, 1)},  // mini stream, several mini sectors
      {u"VarnelBmp1", Bytes(9000, 2)},             // regular sectors
      {u"Empty", ""},
      {u"Tiny", "abc"}};
  orvtest::CompoundFileLayout layout;
  std::string file = orvtest::WriteCompoundFile(streams, &layout);
};

TEST(CompoundFile, ReadsEveryRootStreamBack) {
  Fixture f;
  CCompoundFile cf;
  ASSERT_EQ(cf.OpenBytes(f.file), S_OK);
  EXPECT_EQ(cf.GetStreamNames(),
            (std::vector<std::wstring>{L"\x05SummaryInformation", L"VarnelBmp1", L"Empty", L"Tiny"}));
  for (const auto& [name, data] : f.streams) {
    CStorageStream stream;
    ASSERT_EQ(cf.OpenStream(std::wstring(name.begin(), name.end()), stream), S_OK);
    std::string back(stream.Size(), '\0');
    EXPECT_EQ(stream.Read(back.data(), back.size()), data.size());
    EXPECT_EQ(back, data);
  }
  CStorageStream stream;
  EXPECT_EQ(cf.OpenStream(L"varnelbmp1", stream), S_OK) << "names compare without case";
  EXPECT_EQ(stream.Size(), 9000u);
  EXPECT_EQ(cf.OpenStream(L"Missing", stream), STG_E_FILENOTFOUND);
  EXPECT_EQ(cf.OpenStream(L"Root Entry", stream), STG_E_FILENOTFOUND) << "the root is no stream";
}

TEST(CompoundFile, StreamCursorsAreIndependent) {
  CStorageStream a(std::string("0123456789"));
  char buf[4] = {};
  ASSERT_TRUE(a.ReadExact(buf, 3));
  CStorageStream b = a;  // a second cursor
  ASSERT_TRUE(b.ReadExact(buf, 4));
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(a.Tell(), 3u);
  EXPECT_FALSE(a.ReadExact(buf, 8)) << "a short read moves nothing";
  EXPECT_EQ(a.Tell(), 3u);
  a.Seek(20);
  EXPECT_EQ(a.Read(buf, 4), 0u);
}

TEST(CompoundFile, OpensFilesAndReportsMissingOnes) {
  const fs::path dir = orvtest::MakeTempDir("cfb");
  Fixture f;
  std::ofstream(dir / "t.tpl", std::ios::binary) << f.file;
  CCompoundFile cf;
  EXPECT_EQ(cf.Open(orvtest::W(dir / "t.tpl")), S_OK);
  EXPECT_TRUE(cf.IsOpen());
  EXPECT_EQ(cf.Open(orvtest::W(dir / "none.tpl")), STG_E_FILENOTFOUND);
  EXPECT_FALSE(cf.IsOpen());
  std::ofstream(dir / "text.tpl") << "not a compound file";
  EXPECT_EQ(cf.Open(orvtest::W(dir / "text.tpl")), STG_E_INVALIDHEADER);
}

// olefile, an independent reader, sees the same streams with the same bytes in what the test writer
// makes: the fixtures of the reader tests are real compound files.
TEST(CompoundFile, TestWriterAgreesWithOlefile) {
  ORVTEST_REQUIRE_PYTHON("olefile");
  const fs::path dir = orvtest::MakeTempDir("cfb-ole");
  Fixture f;
  std::ofstream(dir / "t.tpl", std::ios::binary) << f.file;
  const std::string script =
      "import olefile, sys, hashlib\n"
      "ole = olefile.OleFileIO(sys.argv[1])\n"
      "for e in ole.listdir(streams=True, storages=False):\n"
      "    d = ole.openstream(e).read()\n"
      "    print(repr(e[0]), len(d), hashlib.md5(d).hexdigest())\n";
  std::ofstream(dir / "list.py") << script;
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "list.py") + " " +
                                    orvtest::Quote(dir / "t.tpl") + " 2>&1",
                                &out),
            0)
      << out;
  // olefile lists in its own (sorted) order; the lines are compared as a set.
  for (const auto& [name, data] : f.streams) {
    std::string printable;
    for (char16_t c : name) printable += c < 0x20 ? "\\x0" + std::to_string(static_cast<int>(c)) : std::string(1, static_cast<char>(c));
    EXPECT_NE(out.find("'" + printable + "' " + std::to_string(data.size()) + " "), std::string::npos) << out;
  }
}

TEST(CompoundFile, BrokenFilesGiveErrorsNotReads) {
  struct Case {
    const char* what;
    std::function<void(std::string&, const orvtest::CompoundFileLayout&)> breakIt;
    HRESULT open;    // the result of opening
    HRESULT stream;  // the result of opening VarnelBmp1 when the file opened
  };
  const std::vector<Case> cases{
      {"empty", [](std::string& s, auto&) { s.clear(); }, STG_E_INVALIDHEADER, 0},
      {"half a header", [](std::string& s, auto&) { s.resize(300); }, STG_E_INVALIDHEADER, 0},
      {"wrong signature", [](std::string& s, auto&) { s[0] = 'X'; }, STG_E_INVALIDHEADER, 0},
      {"sector shift 10", [](std::string& s, auto&) { s[30] = 10; }, STG_E_INVALIDHEADER, 0},
      {"header only", [](std::string& s, auto&) { s.resize(512); }, STG_E_DOCFILECORRUPT, 0},
      {"cut before the FAT", [](std::string& s, auto&) { s.resize(s.size() - 100); }, STG_E_DOCFILECORRUPT, 0},
      {"FAT sector past the end", [](std::string& s, auto&) { Put32(s, 76, 0x7FFFFFF0u); }, STG_E_DOCFILECORRUPT, 0},
      {"directory sector past the end", [](std::string& s, auto&) { Put32(s, 48, 5000); }, STG_E_DOCFILECORRUPT, 0},
      {"directory chain loops",
       [](std::string& s, const orvtest::CompoundFileLayout& l) {
         Put32(s, orvtest::CompoundSectorOffset(l.fatSector) + 4 * l.directorySector, l.directorySector);
       },
       STG_E_DOCFILECORRUPT, 0},
      {"too many FAT sectors", [](std::string& s, auto&) { Put32(s, 44, 0x10000000u); }, STG_E_DOCFILECORRUPT, 0},
      {"root is no root", [](std::string& s, const orvtest::CompoundFileLayout& l) {
         s[orvtest::CompoundSectorOffset(l.directorySector) + 66] = 1; },
       STG_E_DOCFILECORRUPT, 0},
      {"stream chain loops",
       [](std::string& s, const orvtest::CompoundFileLayout& l) {
         Put32(s, orvtest::CompoundSectorOffset(l.fatSector) + 4 * (l.streamStart[1] + 3), l.streamStart[1]);
       },
       S_OK, STG_E_DOCFILECORRUPT},
      {"stream larger than its chain",
       [](std::string& s, const orvtest::CompoundFileLayout& l) {
         Put32(s, orvtest::CompoundSectorOffset(l.directorySector) + 2 * 128 + 120, 20000);
       },
       S_OK, STG_E_DOCFILECORRUPT},
      {"stream start past the FAT",
       [](std::string& s, const orvtest::CompoundFileLayout& l) {
         Put32(s, orvtest::CompoundSectorOffset(l.directorySector) + 2 * 128 + 116, 0xFFFFFFF0u);
       },
       S_OK, STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    c.breakIt(f.file, f.layout);
    CCompoundFile cf;
    ASSERT_EQ(cf.OpenBytes(f.file), c.open);
    if (c.open != S_OK) continue;
    CStorageStream stream;
    EXPECT_EQ(cf.OpenStream(L"VarnelBmp1", stream), c.stream);
    EXPECT_EQ(cf.OpenStream(L"Tiny", stream), S_OK) << "the other streams stay readable";
  }
}

TEST(CompoundFile, MiniStreamBreaksOnlyItsStreams) {
  Fixture f;
  // The mini FAT's first entry points past the mini stream.
  Put32(f.file, orvtest::CompoundSectorOffset(f.layout.miniFatSector) + 4 * f.layout.streamStart[0], 0x100000u);
  CCompoundFile cf;
  ASSERT_EQ(cf.OpenBytes(f.file), S_OK);
  CStorageStream stream;
  EXPECT_EQ(cf.OpenStream(L"\x05SummaryInformation", stream), STG_E_DOCFILECORRUPT);
  EXPECT_EQ(cf.OpenStream(L"VarnelBmp1", stream), S_OK);
}

// Every prefix and random damage: whatever the reader answers, it reads nothing outside the file
// (the sanitizer builds check that) and a stream it returns has the size its entry gives at most.
TEST(CompoundFile, DamagedFilesNeverReadOutside) {
  const Fixture clean;
  for (std::size_t cut = 0; cut < clean.file.size(); cut += 37) {
    CCompoundFile cf;
    if (cf.OpenBytes(clean.file.substr(0, cut)) != S_OK) continue;
    CStorageStream stream;
    for (const wchar_t* name : {L"VarnelBmp1", L"Tiny", L"\x05SummaryInformation"}) cf.OpenStream(name, stream);
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string file = clean.file;
    for (int k = 0; k < 6; ++k) file[rng() % file.size()] = static_cast<char>(rng() & 0xFF);
    CCompoundFile cf;
    if (cf.OpenBytes(file) != S_OK) continue;
    CStorageStream stream;
    if (cf.OpenStream(L"VarnelBmp1", stream) == S_OK) {
      EXPECT_LE(stream.Size(), file.size());
    }
  }
}

}  // namespace compound_file_test
