// The slice image archive against archives written by the Python fixture script from the layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ExportFixture.h"
#include "packageviewer/model/PhotoIndex.h"
#include "platform/fs/FileIO.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;
using pellar::ArchiveFault;
using pellar::CPhotoIndex;
using pellar::CPhotoObject;

namespace {

// Carries the three outputs of one ReadArchiveIndex call, so that a test can check success, data
// position and fault together.
struct ReadResult {
  bool ok = false;
  // Absolute file position of the data area. The entries' m_nDataOffset values count from here,
  // not from the start of the file.
  std::uint64_t dataStart = 0;
  ArchiveFault fault;
};

// Goes through a real file because ReadArchiveIndex takes a stdio stream. The size passed beside
// it is that of the given bytes, which lets a test hand in a shortened or extended archive and
// have the bounds judged against that length. The caller supplies the index, so it can be
// inspected after the call.
ReadResult ReadIndex(const std::string& bytes, CPhotoIndex& index) {
  const fs::path path = orvtest::MakeTempDir("pak") / "a.pak";
  EXPECT_TRUE(plat::WriteAllToFile(orvtest::W(path), bytes, plat::FileWrite::kTruncate));
  std::FILE* file = plat::OpenFileStream(orvtest::W(path), "rb");
  ReadResult result;
  result.ok = pellar::ReadArchiveIndex(file, bytes.size(), index, result.dataStart, result.fault);
  std::fclose(file);
  return result;
}

// Wraps the JSON as the "pak" member of an export description, lets the fixture script build the
// export in a fresh folder, and returns the raw bytes of the archive found there. The bytes thus
// come from a writer independent of the C++ one.
std::string PythonArchive(const std::string& pakJson) {
  const fs::path folder = orvtest::MakeTempDir("pakpy");
  pvtest::MakeExport(folder, "{\"pak\": " + pakJson + "}");
  return orvtest::ReadFile(folder / "CT_Series" / "slices.pak");
}

}  // namespace

// The magic is sixteen arbitrary letters, and the read must still succeed and hand them back
// unchanged.
TEST(PhotoIndex, ReadsThePythonLayoutWhateverItsMagic) {
  PVTEST_REQUIRE_PIL();
  const std::string bytes = PythonArchive(
      R"({"magic": "ABCDEFGHIJKLMNOP", "entries": [{"name": "SLZ+000.BMP", "hex": "0102"},
          {"name": "Slx-001.bmp", "hex": "030405"}]})");
  CPhotoIndex index;
  const ReadResult r = ReadIndex(bytes, index);
  ASSERT_TRUE(r.ok) << orvtest::Narrow(r.fault.text);
  EXPECT_EQ(index.GetMagic(), "ABCDEFGHIJKLMNOP");
  // A 44 byte header and two index records of 284 bytes put the data at 44 + 568 = 612.
  EXPECT_EQ(r.dataStart, 44u + 2 * 284u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(index.m_anHeader[i], i + 1);
  // The lookup is in capitals while the archive holds "Slx-001.bmp": the search ignores case, but
  // GetName keeps the stored spelling.
  const CPhotoObject* pSecond = index.Lookup(L"SLX-001.BMP");
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pSecond->GetName(), "Slx-001.bmp");
  // The first entry holds the two bytes 01 02, so the second begins at offset 2 of the data area,
  // which is file position 614.
  EXPECT_EQ(pSecond->m_nDataOffset, 2);
  EXPECT_EQ(pSecond->m_nDataSize, 3);
  EXPECT_EQ(pSecond->m_time, 1700000000);
  EXPECT_EQ(bytes.substr(r.dataStart + pSecond->m_nDataOffset, 3), "\x03\x04\x05");
  // The first data byte is the one right after the index.
  EXPECT_EQ(index.Lookup(L"slz+000.bmp")->m_nDataOffset, 0);
  EXPECT_EQ(bytes[r.dataStart], '\x01');
}

TEST(PhotoIndex, WriterMatchesThePythonLayoutAndReadsBack) {
  PVTEST_REQUIRE_PIL();
  // Names in the map's order, so both writers emit the same entry order.
  const std::string expected = PythonArchive(
      R"({"entries": [{"name": "SLY+000.BMP", "hex": "0a0b"}, {"name": "SLZ+000.BMP", "hex": "0c"}]})");
  CPhotoIndex index;
  // These are the header values the script writes when the JSON names none; with others the byte
  // comparison would fail.
  for (int i = 0; i < 6; ++i) index.m_anHeader[i] = i + 1;
  std::map<std::wstring, std::string> data;
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"SLY+000.BMP", "\x0a\x0b"}, {"SLZ+000.BMP", "\x0c"}}) {
    // Name and time are set before Add, since the move leaves pEntry null. Offset and size are not
    // set here, so the output can only match if WriteArchive works them out from the data.
    auto pEntry = std::make_unique<CPhotoObject>();
    pEntry->SetName(name);
    pEntry->m_time = 1700000000;
    index.Add(std::move(pEntry));
    // The data map is keyed by the lower case name, although the entry itself keeps its capitals
    // for the file.
    data[plat::FromUtf8(name == "SLY+000.BMP" ? "sly+000.bmp" : "slz+000.bmp")] = bytes;
  }
  // Compares whole archives, so header, record padding, offsets and data order must agree byte for
  // byte.
  EXPECT_EQ(pellar::WriteArchive(index, data), expected);
}

TEST(PhotoIndex, KeepsTheLaterOfTwoNamesThatDifferInCaseAndReadsAnEmptyIndex) {
  PVTEST_REQUIRE_PIL();
  CPhotoIndex twins;
  ReadResult r = ReadIndex(PythonArchive(R"({"entries": [{"name": "SLZ+001.BMP", "hex": "01"},
                                                         {"name": "slz+001.bmp", "hex": "0203"}]})"),
                           twins);
  ASSERT_TRUE(r.ok);
  // Both records are read, but they share one key, so the second replaces the first. The size of 2
  // below shows that its data position came along with its name.
  ASSERT_EQ(twins.GetCount(), 1u);
  EXPECT_EQ(twins.Lookup(L"SLZ+001.BMP")->GetName(), "slz+001.bmp");
  EXPECT_EQ(twins.Lookup(L"SLZ+001.BMP")->m_nDataSize, 2);

  CPhotoIndex empty;
  // The four bytes added after the header belong to no entry. They must not be taken for index
  // records, so the data still starts at 44.
  r = ReadIndex(PythonArchive(R"({"entries": []})") + "data", empty);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(empty.GetCount(), 0u);
  EXPECT_EQ(r.dataStart, 44u);
}

TEST(PhotoIndex, FaultsNameTheEntryAndTheCause) {
  PVTEST_REQUIRE_PIL();
  struct Case {
    const char* json;
    // Must equal the fault's entry exactly. It is empty where the fault concerns the index as a
    // whole, and also where the entry's own name is empty.
    const wchar_t* entry;
    const wchar_t* text;  // a part of the fault's text
  } cases[] = {
      {R"({"count": -1, "entries": []})", L"", L"negative entry count -1"},
      {R"({"count": 3, "entries": [{"name": "A", "hex": "00"}]})", L"", L"index of 3 entries is truncated"},
      {R"({"count": 2147483647, "entries": []})", L"", L"truncated"},
      {R"({"entries": [{"name": "A", "hex": "0001", "offset": 1}]})", L"A", L"outside the data area of 2 bytes"},
      {R"({"entries": [{"name": "A", "hex": "0001", "size": -1}]})", L"A", L"outside the data area"},
      {R"({"entries": [{"name": "A", "hex": "0001", "offset": -4}]})", L"A", L"outside the data area"},
      {R"({"entries": [{"name": "..\\x.bmp", "hex": "00"}]})", L"..\\x.bmp", L"path separator"},
      {R"({"entries": [{"name": "sub/x.bmp", "hex": "00"}]})", L"sub/x.bmp", L"path separator"},
      {R"({"entries": [{"name": "C:x.bmp", "hex": "00"}]})", L"C:x.bmp", L"path separator"},
      {R"({"entries": [{"name": "..x.bmp", "hex": "00"}]})", L"..x.bmp", L"\"..\""},
      {R"({"entries": [{"name": "a\tb", "hex": "00"}]})", L"a\tb", L"control character"},
      {R"({"entries": [{"name": "", "hex": "00"}]})", L"", L"empty name"},
  };
  // The count 2147483647 times 284 bytes does not fit in 32 bits, so the truncation check must not
  // rely on a product of that width. In the offset case two bytes placed at 1 would end at 3, past
  // the data area of 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    CPhotoIndex index;
    const ReadResult r = ReadIndex(PythonArchive(c.json), index);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.fault.entry, c.entry);
    EXPECT_NE(r.fault.text.find(c.text), std::wstring::npos) << orvtest::Narrow(r.fault.text);
  }
}

TEST(PhotoIndex, EveryTruncationFails) {
  PVTEST_REQUIRE_PIL();
  const std::string bytes = PythonArchive(R"({"entries": [{"name": "SLZ+000.BMP", "hex": "010203"},
                                                           {"name": "SLZ+001.BMP", "hex": "0405"}]})");
  // The file has 44 + 568 + 5 = 617 bytes. Cuts below 612 break the header or the index; cuts from
  // 612 to 616 leave the index whole but the second entry's data short, so both checks are
  // covered.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    CPhotoIndex index;
    EXPECT_FALSE(ReadIndex(bytes.substr(0, cut), index).ok) << cut;
  }
  // The uncut bytes must pass, or the loop would prove nothing about truncation.
  CPhotoIndex whole;
  EXPECT_TRUE(ReadIndex(bytes, whole).ok);
}

TEST(PhotoIndex, SerializeThrowsTheArchivesEndOfFileOnAShortIndex) {
  CPhotoIndex index;
  auto pEntry = std::make_unique<CPhotoObject>();
  pEntry->SetName("SLZ+000.BMP");
  index.Add(std::move(pEntry));
  std::vector<BYTE> bytes;
  {
    // The inner block ends the storing archive before the byte count is checked and the bytes are
    // changed.
    plat::CArchive ar(bytes, plat::CArchive::store);
    index.Serialize(ar);
  }
  ASSERT_EQ(bytes.size(), 44u + 284u);
  // The entry count follows the 16 magic bytes, low byte first, so this turns 1 into 2 while only
  // one record is there.
  bytes[16] = 2;  // one entry more than present
  CPhotoIndex read;
  plat::CArchive in(bytes.data(), bytes.size());
  try {
    read.Serialize(in);
    // Reached only if Serialize returns normally, which would mean that the missing second record
    // went unnoticed.
    FAIL() << "no exception";
  } catch (const plat::CArchiveException& e) {
    EXPECT_EQ(e.m_cause, plat::CArchiveException::endOfFile);
  }
  EXPECT_EQ(read.GetCount(), 1u);  // what was read stays
}
