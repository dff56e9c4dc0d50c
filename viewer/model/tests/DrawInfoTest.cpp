/*
 * Checks that lists of draw-info records are read and written byte for byte as a Python encoder
 * writes them, and that malformed streams are refused. The helpers fetch a case's bytes from the
 * script, pass them through an archive in either direction, and free the records that a read hands
 * over. Reading and writing are compared against the same bytes, so an error shared by reader and
 * writer cannot cancel out. The test for repeated objects builds its own bytes and needs no
 * Python.
 */
#include "viewer/model/DrawInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/model/LogFontRecord.h"

namespace {

// The bytes the reference encoder writes for a case.
std::vector<BYTE> DrawInfoReference(const std::string& name) {
  std::string hex;
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("drawinfo_records.py")) + " " + name,
                                &hex),
            0);
  // Output made only of line breaks gives npos here, and npos + 1 wraps to 0, so the whole string
  // is erased and the case yields no bytes.
  hex.erase(hex.find_last_not_of("\r\n") + 1);
  std::vector<BYTE> bytes;
  // Two hex digits make one byte, so "ff7f" gives 0xFF and 0x7F. The bound i + 1 < size drops an
  // odd last digit instead of turning it into a byte of its own.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The caller owns the returned records. The check on Remaining makes each successful read also
// prove that the list was consumed to its last byte.
std::vector<CDrawInfo*> DrawInfoRead(const std::vector<BYTE>& bytes) {
  plat::CArchive ar(bytes.data(), bytes.size());
  CObjectArchive objects(ar);
  std::vector<CDrawInfo*> records = CDrawInfo::ReadList(objects);
  EXPECT_EQ(ar.Remaining(), 0u);
  return records;
}

// The records stay with the caller, who may pass stack objects, one pointer twice or a null entry.
std::vector<BYTE> DrawInfoWrite(const std::vector<CDrawInfo*>& records) {
  std::vector<BYTE> bytes;
  plat::CArchive ar(bytes, plat::CArchive::store);
  CObjectArchive objects(ar);
  CDrawInfo::WriteList(objects, records);
  return bytes;
}

// Deletes entry by entry, so a list that holds one object twice must not be passed here.
void DrawInfoFree(std::vector<CDrawInfo*>& records) {
  for (CDrawInfo* p : records) delete p;
  records.clear();
}

// Used on decoded records and on a freshly constructed one, which ties the reader and the
// constructor to the same defaults.
void ExpectDefaultDrawInfo(const CDrawInfo& d) {
  EXPECT_EQ(d.m_nKind, 0);
  EXPECT_EQ(d.m_crColor, 0xFFFFFFu);
  EXPECT_EQ(d.m_nStyle, 9);
  EXPECT_EQ(d.m_nFlag, 1);
  EXPECT_EQ(d.m_params, (std::array<std::int32_t, 6>{}));
  EXPECT_EQ(d.m_logFont.lfHeight, -12);
  EXPECT_EQ(d.m_logFont.lfWeight, 400);
  EXPECT_EQ(d.m_logFont.lfCharSet, 1);
  EXPECT_EQ(d.m_logFont.lfQuality, 2);
  EXPECT_EQ(GetLogFontFaceName(d.m_logFont), L"Century");
  EXPECT_TRUE(d.m_strText.empty());
  EXPECT_TRUE(d.m_points.empty());
}

// The three records of the "mixed" case, built here.
std::vector<CDrawInfo*> DrawInfoMixed() {
  auto* first = new CDrawInfo;
  first->m_nKind = 70000;
  first->m_crColor = 0x00123456;
  first->m_nStyle = 3;
  // 65543 is 65536 + 7 and comes back as 7, while 65535 still fits 16 bits and must come back
  // positive, not as -1.
  first->m_params = {1, 2, 65535, 65543, 0, 9};
  first->m_nFlag = 0;
  LOGFONTW& f = first->m_logFont;
  f.lfHeight = -20;
  f.lfWidth = 5;
  f.lfEscapement = 900;
  f.lfOrientation = 900;
  f.lfWeight = 700;
  f.lfItalic = 1;
  f.lfUnderline = 1;
  f.lfStrikeOut = 0;
  f.lfCharSet = 128;
  f.lfOutPrecision = 3;
  f.lfClipPrecision = 2;
  f.lfQuality = 5;
  f.lfPitchAndFamily = 0x22;
  SetLogFontFaceName(f, L"Arial");
  first->m_strText = L"Zahn \u00fc \u6b6f";
  // 100000 and -100000 do not fit 16 bits, so the coordinates must survive at a greater width than
  // the kind and the parameters.
  first->m_points = {POINT{1, -2}, POINT{100000, -100000}};
  auto* second = new CDrawInfo;
  // 300 is more than one byte can count, so a length kept in a single byte would fail on this
  // text.
  second->m_strText = std::wstring(300, L'x');
  second->m_points = {POINT{7, 8}};
  return {first, second, new CDrawInfo};
}

}  // namespace

TEST(DrawInfo, ReadsAndWritesTheReferenceEncoderBytes) {
  ORVTEST_REQUIRE_PYTHON("struct");
  const std::vector<BYTE> defaults = DrawInfoReference("defaults");
  std::vector<CDrawInfo*> read = DrawInfoRead(defaults);
  ASSERT_EQ(read.size(), 1u);
  ExpectDefaultDrawInfo(*read[0]);
  DrawInfoFree(read);
  CDrawInfo fresh;
  ExpectDefaultDrawInfo(fresh);
  EXPECT_EQ(DrawInfoWrite({&fresh}), defaults);

  const std::vector<BYTE> mixed = DrawInfoReference("mixed");
  read = DrawInfoRead(mixed);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0]->m_nKind, 4464);  // the low 16 bits of 70000
  EXPECT_EQ(read[0]->m_crColor, 0x00123456u);
  EXPECT_EQ(read[0]->m_nStyle, 3);
  EXPECT_EQ(read[0]->m_params, (std::array<std::int32_t, 6>{1, 2, 65535, 7, 0, 9}));
  EXPECT_EQ(read[0]->m_nFlag, 0);
  EXPECT_EQ(read[0]->m_logFont.lfHeight, -20);
  EXPECT_EQ(read[0]->m_logFont.lfPitchAndFamily, 0x22);
  EXPECT_EQ(GetLogFontFaceName(read[0]->m_logFont), L"Arial");
  EXPECT_EQ(read[0]->m_strText, L"Zahn \u00fc \u6b6f");
  ASSERT_EQ(read[0]->m_points.size(), 2u);
  EXPECT_EQ(read[0]->m_points[1].x, 100000);
  EXPECT_EQ(read[0]->m_points[1].y, -100000);
  EXPECT_EQ(read[1]->m_strText, std::wstring(300, L'x'));
  ExpectDefaultDrawInfo(*read[2]);
  DrawInfoFree(read);
  std::vector<CDrawInfo*> built = DrawInfoMixed();
  // Writes the built records, not the ones just read: their fields still hold 70000 and 65543, so
  // the writer meets the values before they are narrowed.
  EXPECT_EQ(DrawInfoWrite(built), mixed);
  DrawInfoFree(built);
}

TEST(DrawInfo, AnotherSchemaReadsWithTheSameLayout) {
  ORVTEST_REQUIRE_PYTHON("struct");
  std::vector<CDrawInfo*> read = DrawInfoRead(DrawInfoReference("schema5"));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->m_nKind, 4);
  EXPECT_EQ(read[0]->m_nStyle, 9);
  DrawInfoFree(read);
}

TEST(DrawInfo, BadDataIsRefused) {
  ORVTEST_REQUIRE_PYTHON("struct");
  // Every truncation of a three-record list throws, and nothing read before leaks (ASan).
  const std::vector<BYTE> mixed = DrawInfoReference("mixed");
  // Starts at the empty stream and stops one byte short of the full list, which is valid.
  for (std::size_t n = 0; n < mixed.size(); ++n) {
    plat::CArchive ar(mixed.data(), n);
    CObjectArchive objects(ar);
    EXPECT_THROW(CDrawInfo::ReadList(objects), plat::CArchiveException) << n;
  }
  // An unknown class name.
  const std::vector<BYTE> unknown = DrawInfoReference("unknownclass");
  {
    plat::CArchive ar(unknown.data(), unknown.size());
    CObjectArchive objects(ar);
    EXPECT_THROW(CDrawInfo::ReadList(objects), plat::CArchiveException);
  }
  // Counts far beyond the data: the list count, and a record's point count.
  {
    // A WORD count of 0xFFFF announces a DWORD count. FE FF FF 7F is 0x7FFFFFFE in little-endian
    // order, with no data behind it, and the read must end in an archive exception, not in a
    // failed allocation.
    const std::vector<BYTE> bytes = {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x7F};
    plat::CArchive ar(bytes.data(), bytes.size());
    CObjectArchive objects(ar);
    EXPECT_THROW(CDrawInfo::ReadList(objects), plat::CArchiveException);
  }
  {
    std::vector<BYTE> bytes = DrawInfoReference("defaults");
    // The point count is the last WORD (0): make it 0xFFFF followed by a huge DWORD.
    bytes.back() = 0xFF;
    bytes[bytes.size() - 2] = 0xFF;
    // Little-endian again: 0x0FFFFFF0 points are announced and none follow.
    for (BYTE b : {0xF0, 0xFF, 0xFF, 0x0F}) bytes.push_back(b);
    plat::CArchive ar(bytes.data(), bytes.size());
    CObjectArchive objects(ar);
    EXPECT_THROW(CDrawInfo::ReadList(objects), plat::CArchiveException);
  }
  // A reference to an object or class that was never read.
  for (const std::vector<BYTE>& bytes : {std::vector<BYTE>{1, 0, 5, 0}, std::vector<BYTE>{1, 0, 0x03, 0x80}}) {
    // Both streams begin with a count of 1. The tag 0x0005 refers to object 5; 0x8003 has the top
    // bit set and so refers to class 3. Neither entry exists at the start of a stream.
    plat::CArchive ar(bytes.data(), bytes.size());
    CObjectArchive objects(ar);
    EXPECT_THROW(CDrawInfo::ReadList(objects), plat::CArchiveException);
  }
}

TEST(DrawInfo, RepeatedObjectIsWrittenAsAReference) {
  CDrawInfo one;
  one.m_nKind = 12;
  const std::vector<BYTE> bytes = DrawInfoWrite({&one, &one, nullptr});
  // count 3, new class, record, then the object's entry (2) and a null tag.
  ASSERT_GE(bytes.size(), 6u);
  // Index 0 stands for null and the class took index 1, so the first record is entry 2. The second
  // pointer is therefore stored as the WORD 02 00.
  EXPECT_EQ(bytes[bytes.size() - 4], 2);
  EXPECT_EQ(bytes[bytes.size() - 3], 0);
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
  EXPECT_EQ(bytes[bytes.size() - 1], 0);
  plat::CArchive ar(bytes.data(), bytes.size());
  CObjectArchive objects(ar);
  std::vector<CDrawInfo*> read = CDrawInfo::ReadList(objects);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], read[1]);
  EXPECT_EQ(read[2], nullptr);
  EXPECT_EQ(read[0]->m_nKind, 12);
  // The first two entries are one object, so it is deleted once.
  delete read[0];
}
