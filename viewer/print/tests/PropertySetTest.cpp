// The property-set reader and the summary record: values of every form of the type table (fixed,
// counted bytes, counted texts converted from the code page, wide texts, vectors), the dictionary,
// unreadable types, short streams, and the summary's comments and dates from a compound file whose
// property stream olefile reads the same way.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/CompoundFileWriter.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/print/SummaryInfo.h"
#include "viewer/print/tests/PropertySetTestBytes.h"

namespace propset_test {

using namespace propset_bytes;
using namespace std::string_literals;
using plat::storage::CStorageStream;

// 2021-03-04 12:00:00 UTC as a file time: noon keeps the date in every time zone within 11 hours.
constexpr std::uint64_t kMarch4th2021Noon = (1614859200ull + 11644473600ull) * 10000000ull;

// A null property gives the marker text instead of an empty string, so a property that was not
// found can be told from one whose block is empty, such as a VT_EMPTY value.
std::string BlockOf(const CProperty* p) {
  return p ? std::string(p->GetBlock().begin(), p->GetBlock().end()) : std::string("<none>");
}

// Appends no terminator of its own. Callers that want one pass a literal with the s suffix, as in
// u"hi\0"s, which keeps the zero; without the suffix the text would end before it.
std::string Utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += U16(static_cast<std::uint16_t>(c));
  return out;
}

// Each row is one value as it stands in a stream. The rows pin two things separately, the block
// the property stores and the span Get hands out, because the two differ for counted types.
TEST(PropertySet, ReadsEachFormOfTheTypeTable) {
  const struct Case {
    const char* what;
    std::string value;  // type and data as in the stream
    // True does not mean that there is a value: VT_EMPTY reads successfully and still leaves an
    // empty block and a null from Get. Failed reads leave the same empty state.
    bool ok;
    // For converted texts the stored count is in UTF-16 units, terminator included, not in source
    // bytes. The Shift_JIS bytes 82 A0 00 have the count 3 in the stream and 2 in the block.
    std::string block;  // the value block kept
    // For VT_LPSTR "abc" the block is 8 bytes, the count 4 and four text bytes, while Get hands
    // out just the four bytes after the count.
    std::string got;    // what Get hands out
  } cases[] = {
      {"VT_I2", U32(2) + U16(0x1234), true, U16(0x1234), U16(0x1234)},
      {"VT_I4", I4(0xCAFEF00D), true, U32(0xCAFEF00D), U32(0xCAFEF00D)},
      {"VT_FILETIME", FileTime(kMarch4th2021Noon), true, U64(kMarch4th2021Noon), U64(kMarch4th2021Noon)},
      {"VT_CLSID", U32(72) + std::string(16, '\x42'), true, std::string(16, '\x42'), std::string(16, '\x42')},
      {"vector of VT_I4", U32(0x1003) + U32(2) + U32(7) + U32(9), true, U32(7) + U32(9), U32(7) + U32(9)},
      {"VT_LPSTR: the bytes after the count", LpStr(std::string("abc\0", 4)), true, U32(4) + std::string("abc\0", 4),
       std::string("abc\0", 4)},
      {"VT_CF: the bytes after the count", U32(71) + Counted(U32(0xFFFFFFFF) + "DIB!"), true,
       Counted(U32(0xFFFFFFFF) + "DIB!"), U32(0xFFFFFFFF) + "DIB!"},
      {"VT_BLOB: the block from its count on", U32(65) + Counted("xyz"), true, Counted("xyz"), Counted("xyz").substr(0, 3)},
      {"VT_LPWSTR: count x 2 bytes", U32(31) + U32(3) + Utf16(u"hi\0"s), true, U32(3) + Utf16(u"hi\0"s),
       Utf16(u"hi\0"s)},
      {"VT_BSTR converted to UTF-16", U32(8) + Counted(std::string("ab\0", 3)), true, U32(3) + Utf16(u"ab\0"s),
       Utf16(u"ab\0"s)},
      {"VT_BSTR from Shift_JIS", U32(8) + Counted(std::string("\x82\xA0\0", 3)), true, U32(2) + Utf16(u"\u3042\0"s),
       Utf16(u"\u3042\0"s)},
      {"VT_STREAM without terminator gets one", U32(66) + Counted("ab"), true, U32(3) + Utf16(u"ab\0"s), Utf16(u"ab\0"s)},
      {"VT_BSTR of 1024 characters and a terminator becomes empty", U32(8) + Counted(std::string(1024, 'x') + '\0'), true,
       U32(1) + Utf16(u"\0"s), Utf16(u"\0"s)},
      {"two VT_BSTR: ab and c", U32(0x1008) + U32(2) + Counted(std::string("ab\0", 3)) + Counted(std::string("c\0", 2)),
       true, U32(2) + U32(3) + Utf16(u"ab\0"s) + U32(2) + Utf16(u"c\0"s), U32(3)},
      {"VT_EMPTY", U32(0), true, "", "<none>"},
      {"VT_DISPATCH cannot be read", U32(9) + U32(0), false, "", "<none>"},
      {"VT_I4 cut short", U32(3) + U16(1), false, "", "<none>"},
      {"VT_LPSTR longer than the stream", U32(30) + U32(100) + "abc", false, "", "<none>"},
      {"vector count beyond the stream", U32(0x1003) + U32(0x40000000) + U32(1), false, "", "<none>"},
      {"type cut short", U16(3), false, "", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CStorageStream stream(c.value);
    // A new property for each row, so no block from an earlier row can hide a read that failed to
    // store anything.
    CProperty property;
    // The row with the vector count 0x40000000 guards the size calculation: times 4 bytes per
    // VT_I4 it is 2^32, which wraps to 0 in 32 bits and would pass for an empty vector.
    EXPECT_EQ(property.ReadFromStream(stream), c.ok);
    EXPECT_EQ(BlockOf(&property), c.block);
    std::uint32_t cb = 0;
    const auto* p = static_cast<const char*>(property.Get(&cb));
    // The length must come from cb: the values contain zero bytes, and a string built from the
    // pointer alone would stop at the first.
    EXPECT_EQ(p ? std::string(p, cb) : std::string("<none>"), c.got);
  }
}

// Set takes its length in bytes, whatever the type, and has to produce the same block form as
// reading from a stream does.
TEST(PropertySet, SetStoresTheInMemoryFormWithItsCount) {
  CProperty text(5, VT_BSTR);
  const std::u16string units = u"ok";
  // Four bytes are two UTF-16 units, so the stored count is 2. No terminator is added here, unlike
  // when an unterminated text is read from a stream.
  ASSERT_TRUE(text.Set(units.data(), 4));
  EXPECT_EQ(BlockOf(&text), U32(2) + Utf16(u"ok"));
  CProperty lpstr(6, VT_LPSTR);
  ASSERT_TRUE(lpstr.Set("hey", 3));
  std::uint32_t cb = 0;
  const auto* p = static_cast<const char*>(lpstr.Get(&cb));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, cb), "hey");
  // A type that cannot be read cannot be set either; the call reports it by returning false.
  CProperty dispatch(7, VT_DISPATCH);
  EXPECT_FALSE(dispatch.Set("x", 1));

  // Ids are unique within a section. Setting id 3 twice and id 4 once leaves two properties, and
  // id 3 holds the later value 2.
  CPropertySection section(FMTID_SummaryInformation);
  const std::uint32_t one = 1, two = 2;
  ASSERT_TRUE(section.Set(3, &one, 4, VT_I4));
  ASSERT_TRUE(section.Set(3, &two, 4, VT_I4));  // replaces
  ASSERT_TRUE(section.Set(4, "a", 1, VT_LPSTR));
  EXPECT_EQ(section.GetProperties().size(), 2u);
  EXPECT_EQ(BlockOf(section.Get(3)), U32(2));
  EXPECT_EQ(section.Get(99), nullptr);

  // A newly made set already has header values. The byte order and the high word of the system
  // version match those the test streams carry.
  CPropertySet set;
  EXPECT_EQ(set.GetByteOrder(), 0xFFFE);
  EXPECT_EQ(set.GetFormatVersion(), 0);
  EXPECT_EQ(set.GetOSVersion() >> 16, 2u);
  // There is one section per format id, so adding the same id again must neither duplicate the
  // section nor discard the properties it holds.
  CPropertySection* pAdded = set.AddSection(FMTID_SummaryInformation);
  EXPECT_EQ(set.AddSection(FMTID_SummaryInformation), pAdded) << "an existing section is handed back";
  EXPECT_EQ(set.GetSection(FMTID_SummaryInformation), pAdded);
  EXPECT_EQ(set.GetSections().size(), 1u);
}

TEST(PropertySet, ReadsSectionsWithDictionaryAndUnreadableProperties) {
  // The dictionary has no type word: it starts with its entry count, here 4, followed by pairs of
  // id and counted name. Id 0 stands for the section itself.
  const std::string dictionary = U32(4) + U32(0) + Counted(std::string("Custom\0", 7)) +  // names the section
                                 U32(2) + Counted(std::string("Width\0", 6)) +             //
                                 U32(3) + Counted(std::string("WIDTH\0", 6)) +             // same name: first id wins
                                 U32(4) + Counted(std::string("Depth\0", 6));
  // The dictionary comes third in the index, after an unreadable value and before id 4. Names must
  // therefore work wherever it stands, and a failed value must not shift the next one, which is
  // found by its own offset.
  const std::string set = Set({{OtherFmtid(), Section({{2, I4(20)}, {9, U32(9) + U32(0)}, {0, dictionary}, {4, I4(40)}})},
                               {SummaryFmtid(), Section({{PIDSI_COMMENTS, LpStr(std::string("abc\0", 4))}})}});
  // Offsets in the set count from its own start, not the stream's. The first section has offset 28
  // + 2 x 20 = 68 and so lies at stream position 73.
  CStorageStream stream(std::string(5, '#') + set);
  stream.Seek(5);  // a set starts where the stream stands
  CPropertySet propertySet;
  ASSERT_TRUE(propertySet.ReadFromStream(stream));
  EXPECT_EQ(propertySet.GetByteOrder(), 0xFFFE);
  EXPECT_EQ(propertySet.GetOSVersion(), 0x00020006u);
  ASSERT_EQ(propertySet.GetSections().size(), 2u);
  const CPropertySection& custom = *propertySet.GetSections()[0];
  EXPECT_EQ(custom.GetSectionName(), L"Custom");
  // The lookup ignores case. Both Width (id 2) and WIDTH (id 3) match, and the earlier entry
  // decides.
  EXPECT_EQ(custom.GetIDOfName(L"width"), 2);
  EXPECT_EQ(custom.GetIDOfName(L"Depth"), 4);
  EXPECT_EQ(custom.GetIDOfName(L"custom"), -1) << "the section's name is no property name";
  // Three are ids 2, 9 and 4; the dictionary is not kept as a property.
  ASSERT_EQ(custom.GetProperties().size(), 3u) << "the unreadable property stays, without a value";
  EXPECT_EQ(BlockOf(custom.Get(2)), U32(20));
  EXPECT_FALSE(custom.Get(9)->HasValue());
  EXPECT_EQ(BlockOf(custom.Get(4)), U32(40)) << "the rest of the section is still read";
  ASSERT_NE(propertySet.GetSection(FMTID_SummaryInformation), nullptr);
  EXPECT_EQ(BlockOf(propertySet.GetSection(FMTID_SummaryInformation)->Get(PIDSI_COMMENTS)), U32(4) + std::string("abc\0", 4));
}

TEST(PropertySet, ShortStreamsStopReadingAndKeepWhatWasRead) {
  // Layout for the cuts below: header 0 to 27, two index entries of 20 bytes from 28, then
  // sections of 24 bytes at 68 and 92, 116 bytes in all.
  const std::string two = Set({{OtherFmtid(), Section({{2, I4(20)}})}, {SummaryFmtid(), Section({{3, I4(30)}})}});
  const struct Case {
    const char* what;
    std::string bytes;
    // Reports just the header and the index. A section whose own bytes are missing does not make
    // the set fail, as the third row shows.
    bool ok;
    // Counts the complete index entries, not the readable sections. With the count 0xFFFFFFFF, the
    // 88 bytes after the header hold four entries of 20 bytes, and the fifth is cut short.
    std::size_t sections;
  } cases[] = {
      {"header cut", two.substr(0, 27), false, 0},
      {"second index entry cut", two.substr(0, 28 + 20 + 10), false, 1},
      {"second section past the end", two.substr(0, 28 + 40 + 12), true, 2},
      // Index entries are read on from the sections' bytes until one is cut short.
      {"section count far beyond the index", two.substr(0, 24) + U32(0xFFFFFFFF) + two.substr(28), false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CStorageStream stream(c.bytes);
    CPropertySet set;
    EXPECT_EQ(set.ReadFromStream(stream), c.ok);
    EXPECT_EQ(set.GetSections().size(), c.sections);
  }
  // A section header cut short.
  CStorageStream shortHeader(U32(8));
  CPropertySection section;
  // Read directly, a section does report the failure: its header is a size and a property count, 8
  // bytes, and the stream has 4.
  EXPECT_FALSE(section.ReadFromStream(shortHeader));
}

class Summary : public ::testing::Test {
 protected:
  void SetUp() override { orvtest::QtApp(); }
  // Builds a compound file in memory with a small second stream beside the summary. The default
  // name starts with the control character 5, which is part of the name; the parameter lets a test
  // store the same bytes under a name that must not be found.
  static std::string File(const std::string& summaryStream, const std::u16string& name = u"\x05SummaryInfo1") {
    return orvtest::WriteCompoundFile({{u"VarnelBmp1", U16(3) + U32(0)}, {name, summaryStream}});
  }
  static std::wstring LocalDate(int y, int m, int d) {
    // The expected text is formatted at run time, so the tests pass under any system language.
    // Going through the locale's name uses Qt's own data for it, not date formats the user has
    // customised.
    return QLocale(QLocale::system().name()).toString(QDate(y, m, d), QLocale::ShortFormat).toStdWString();
  }
};

TEST_F(Summary, CommentsAndDatesOfTheSummarySection) {
  // The other section comes first and has a comment under the same id, so a reader that took the
  // first section, or searched all of them, would return "other".
  const std::string stream = Set({{OtherFmtid(), Section({{PIDSI_COMMENTS, LpStr(std::string("other\0", 6))}})},
                                  {SummaryFmtid(), Section({{PIDSI_COMMENTS, LpStr(std::string("abc\0", 4))},
                                                            {PIDSI_CREATE_DTM, FileTime(0)},
                                                            {PIDSI_LASTSAVE_DTM, FileTime(kMarch4th2021Noon)}})}});
  plat::storage::CCompoundFile storage;
  ASSERT_EQ(storage.OpenBytes(File(stream)), plat::storage::S_OK);
  CSummaryInfo info;
  ASSERT_TRUE(info.ReadFromStorage(&storage));
  EXPECT_EQ(info.GetComments(), L"abc");
  EXPECT_EQ(info.GetCreateDate(), L"") << "a zero time is no date";
  EXPECT_EQ(info.GetLastSaveDate(), LocalDate(2021, 3, 4));
  // Without this check the comparison above would also pass if both sides were empty.
  EXPECT_FALSE(info.GetLastSaveDate().empty());
}

TEST_F(Summary, MissingPartsGiveEmptyTextsOrFalse) {
  // The same record and storage serve every step below, so reading must also work on objects that
  // have been used before.
  CSummaryInfo info;
  EXPECT_FALSE(info.ReadFromStorage(nullptr));
  plat::storage::CCompoundFile storage;
  // The standard stream name is not the print application's.
  ASSERT_EQ(storage.OpenBytes(File(Set({{SummaryFmtid(), Section({})}}), u"\x05SummaryInformation")), plat::storage::S_OK);
  EXPECT_FALSE(info.ReadFromStorage(&storage));
  // No summary section: read, but empty texts.
  ASSERT_EQ(storage.OpenBytes(File(Set({{OtherFmtid(), Section({{PIDSI_COMMENTS, LpStr(std::string("x\0", 2))}})}}))),
            plat::storage::S_OK);
  // A successful read means that the stream was found and parsed, not that it has a summary
  // section. Code using GetSummarySection must check for null.
  ASSERT_TRUE(info.ReadFromStorage(&storage));
  EXPECT_EQ(info.GetSummarySection(), nullptr);
  EXPECT_EQ(info.GetComments(), L"");
  EXPECT_EQ(info.GetCreateDate(), L"");
  // Comments of another type and a date that is no file time.
  ASSERT_EQ(storage.OpenBytes(File(Set({{SummaryFmtid(), Section({{PIDSI_COMMENTS, I4(5)}, {PIDSI_CREATE_DTM, I4(5)}})}}))),
            plat::storage::S_OK);
  // The getters check the stored type: the number 5 under the comments or creation date id gives
  // an empty text and is not taken for a text or a time.
  ASSERT_TRUE(info.ReadFromStorage(&storage));
  EXPECT_EQ(info.GetComments(), L"");
  EXPECT_EQ(info.GetCreateDate(), L"");
  // A cut header.
  ASSERT_EQ(storage.OpenBytes(File(std::string(20, '\0'))), plat::storage::S_OK);
  // Twenty bytes are fewer than the 28 of a set header, so here the read itself fails, unlike the
  // steps with missing values.
  EXPECT_FALSE(info.ReadFromStorage(&storage));
}

// olefile's property reader, an independent one, finds the same comment, times and clipboard data
// in the fixture's stream.
TEST_F(Summary, FixtureStreamReadsTheSameInOlefile) {
  ORVTEST_REQUIRE_PYTHON("olefile");
  // These 12 bytes are the clipboard value without its outer count, which Counted adds below. Both
  // readers are expected to return exactly these bytes.
  const std::string cf = U32(0xFFFFFFFF) + U32(8) + "DIB!";
  const std::string stream = Set({{SummaryFmtid(), Section({{PIDSI_COMMENTS, LpStr(std::string("abc\0", 4))},
                                                            {PIDSI_LASTSAVE_DTM, FileTime(kMarch4th2021Noon)},
                                                            {17, U32(71) + Counted(cf)}})}});
  const std::filesystem::path dir = orvtest::MakeTempDir("summary-ole");
  // Binary mode keeps the bytes unchanged. The stream is a temporary, closed at the end of the
  // statement, so the file is complete before Python opens it.
  std::ofstream(dir / "t.tpl", std::ios::binary) << File(stream);
  // The doubled backslash leaves the escape for Python to resolve into the control character. Byte
  // values are printed as hex, which gives the same output whatever they contain.
  std::ofstream(dir / "props.py") << "import olefile, sys\n"
                                     "p = olefile.OleFileIO(sys.argv[1]).getproperties('\\x05SummaryInfo1', convert_time=False)\n"
                                     "for k in sorted(p): print(k, p[k].hex() if isinstance(p[k], bytes) else p[k])\n";
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "props.py") + " " +
                                    orvtest::Quote(dir / "t.tpl") + " 2>&1",
                                &out),
            0)
      << out;
  // Without time conversion olefile gives whole seconds since 1601.
  EXPECT_EQ(out, "6 616263\n13 " + std::to_string(kMarch4th2021Noon / 10000000) + "\n17 ffffffff0800000044494221\n");

  plat::storage::CCompoundFile storage;
  // Now the project's own reader opens the very file olefile has read, this time by path and not
  // from memory.
  ASSERT_EQ(storage.Open(orvtest::W(dir / "t.tpl")), plat::storage::S_OK);
  CSummaryInfo info;
  ASSERT_TRUE(info.ReadFromStorage(&storage));
  EXPECT_EQ(info.GetComments(), L"abc");
  EXPECT_EQ(info.GetLastSaveDate(), LocalDate(2021, 3, 4));
  std::uint32_t cb = 0;
  const auto* p = static_cast<const char*>(info.GetSummarySection()->Get(17)->Get(&cb));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, cb), cf);
}

}  // namespace propset_test
