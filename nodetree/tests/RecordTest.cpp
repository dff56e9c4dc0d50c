// Compact records and the string triple: both forms, Python cross-checks and damaged input.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "nodetree/Loader.h"
#include "nodetree/Saver.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "nodetree/tests/NodeTestTools.h"

namespace {

// The script lies in the "scripts" folder beside the test data folder.
const std::string kScript = (std::filesystem::path(ORVELLA_TEST_DATA).parent_path() / "scripts" / "records.py").string();
using nodetest::kDecl;

using orvtest::ReadFile;
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps the bytes as they are. The stream is a temporary that closes at the end of
  // the statement, so the file is complete when Python opens it.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
int Python(const std::string& args) {
  // Gives the status of the shell command, where 0 means that the script ran and agreed.
  return std::system(("/usr/bin/python3 '" + kScript + "' " + args).c_str());
}

// The values of the script's record and triple.
const std::string kRecordString("a,b\\c\x83\x5c\0z", 9);
const double kPoint[3] = {1.5, -2.25, 1e300};
std::string Triple(int i) {
  if (i == 0) return kDecl + "<a k=\"\x83\x5c\"/>\n";
  if (i == 1) return std::string("one\0two", 7);
  // The third string is a double-byte pair followed by all 256 byte values, 258 bytes in all, to
  // show that string data is carried without any conversion.
  std::string s = "\x83\x5c";
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

void SaveRecord(CSaver& s) {
  // The binary form stores no names or types, so the order and width of these calls are the
  // format. The script and the reader in PythonStructForms follow the same order.
  s.WriteBool(true);
  s.WriteNamedByte("m_byte", 200);
  s.WriteNamedInt("m_iInt", -123456);
  s.WriteDouble(0.1);
  s.WriteString(kRecordString);
  s.Write(sizeof kPoint, kPoint);
  s.WriteUnsigned(4000000000u);
  s.WriteUInt64((1ULL << 63) + 5);
  s.WriteBool(false);
}

TEST(Records, EdgeForms) {
  struct Case {
    const char* what;
    void (*write)(CSaver&);
    std::string binary;
    std::string text;
  };
  // In text a string is a count, a comma and the quoted characters, with ',' written as \. and '\'
  // doubled. The count covers quotes and escapes: a,b\c takes 9. A double-byte pair is copied
  // whole, so its 5C isn't doubled. Plain numbers follow each other without a separator; only a
  // named field adds the comma and CR LF that let them be read back. In binary the name is dropped
  // and numbers are little-endian: 640 is 80 02 00 00.
  const Case cases[] = {
      {"empty string", [](CSaver& s) { s.WriteString(""); }, std::string(4, '\0'), "2,\"\""},
      {"escaped string", [](CSaver& s) { s.WriteString("a,b\\c"); }, std::string("\5\0\0\0a,b\\c", 9),
       "9,\"a\\.b\\\\c\""},
      {"double-byte pair copied whole", [](CSaver& s) { s.WriteString("\x83\x5c,"); },
       std::string("\3\0\0\0\x83\x5c,", 7), "6,\"\x83\x5c\\.\""},
      {"bool", [](CSaver& s) { s.WriteBool(true); }, "\1", "true"},
      {"double", [](CSaver& s) { s.WriteDouble(0.1); }, std::string("\x9a\x99\x99\x99\x99\x99\xb9\x3f", 8),
       "0.10000000000000000555"},
      {"numbers", [](CSaver& s) {
         s.WriteByte(255);
         s.WriteInt(-2);
         s.WriteULong(4294967295u);
         s.WriteUInt64(18446744073709551615ULL);
       },
       std::string("\xff\xfe\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 17),
       "255-2429496729518446744073709551615"},
      {"named field", [](CSaver& s) { s.WriteNamedInt("m_iWidth", 640); }, std::string("\x80\x02\0\0", 4),
       "m_iWidth,640\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Mode 1 is the binary form and mode 0 the text form; both get the same calls.
    CSaveToString binary(1), text(0);
    c.write(binary);
    c.write(text);
    EXPECT_EQ(binary.GetString(), c.binary);
    EXPECT_EQ(text.GetString(), c.text);
  }
}

TEST(Records, TextReaders) {
  struct Case {
    std::string input;
    std::int32_t (*read)(CLoader&);
    std::int32_t expected;
    std::string nextToken;  // what the next reader finds: the readers push back their last byte
  };
  auto readInt = [](CLoader& l) { return l.ReadInt(); };
  auto readNamed = [](CLoader& l) { return l.ReadNamedInt(); };
  auto readNamedByte = [](CLoader& l) { return static_cast<std::int32_t>(l.ReadNamedByte()); };
  auto readBool = [](CLoader& l) { return static_cast<std::int32_t>(l.ReadBool()); };
  // The factor 10 turns -1.5 into exactly -15, so a double fits the table's integer column.
  auto readDoubleX10 = [](CLoader& l) { return static_cast<std::int32_t>(l.ReadDouble() * 10); };
  // Readers skip what comes before the number. A minus between digits still counts, so "1-2" is
  // -12. A named byte keeps the low eight bits: 300 - 256 = 44. Only lower-case "true" is true.
  const Case cases[] = {
      {"1-2 k;", readInt, -12, "k"},
      {"x+7k;", readInt, 7, "k"},
      {"\xff" "12k;", readInt, 0, "12k"},  // 0xFF reads like the end
      {"m_iWidth,640\r\nk;", readNamed, 640, "k"},
      {"m_iWidth,640\rk;", readNamed, 640, "k"},  // without LF the byte stays for the next reader
      {"m_b,300\r\nk;", readNamedByte, 44, "k"},
      {"  true k;", readBool, 1, "k"},
      {"True k;", readBool, 0, "k"},
      {"abc-1.5e0k;", readDoubleX10, -15, "k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    CLoadFromString l(c.input, 0);
    EXPECT_EQ(c.read(l), c.expected);
    // The following token shows where the reader stopped; one byte too many or too few would
    // damage the next field.
    EXPECT_EQ(l.ReadToken(), c.nextToken);
  }
  CLoadFromString l("0.10000000000000000555,", 0);
  // Twenty decimals are enough to get the very same double back, so an exact comparison is right.
  EXPECT_EQ(l.ReadDouble(), 0.1);
}

TEST(Records, TextFormRoundTrip) {
  // The lone lead byte comes last on purpose: the writer must not join it with the closing quote,
  // and the reader must not either.
  const std::string odd = "\x83\x5c\\\x83";  // a pair ending in '\', a backslash, a lone lead byte
  CSaveToString s(0);
  s.BeginField("m_bOn");
  s.WriteBool(true);
  s.EndField();
  s.WriteNamedByte("m_byte", 200);
  s.WriteNamedInt("m_iInt", -123456);
  s.BeginField("m_dValue");
  s.WriteDouble(0.1);
  s.EndField();
  s.WriteNamedString("m_str", kRecordString);
  s.WriteNamedString("m_strOdd", odd);
  CLoadFromString l(s.GetString(), 0);
  l.BeginField();
  EXPECT_TRUE(l.ReadBool());
  l.EndField();
  // ReadNamedByte returns a signed byte, so 200 comes back as -56 and the expected value needs the
  // same cast.
  EXPECT_EQ(l.ReadNamedByte(), static_cast<std::int8_t>(200));
  EXPECT_EQ(l.ReadNamedInt(), -123456);
  l.BeginField();
  EXPECT_EQ(l.ReadDouble(), 0.1);
  l.EndField();
  EXPECT_EQ(l.ReadNamedString(), kRecordString);
  EXPECT_EQ(l.ReadNamedString(), odd);
  // Nothing may be left, not even the last CR LF, which belongs to the field before it.
  EXPECT_EQ(l.Remaining(), 0u);
}

TEST(Records, ReadingPastTheEndThrows) {
  CLoadFromString l("ab", 1);
  char buffer[4];
  // The failed read takes nothing: both bytes are still there for the next call.
  EXPECT_THROW(l.Read(3, buffer), std::out_of_range);
  l.Read(2, buffer);
  try {
    l.Get();
    FAIL();
  } catch (const std::out_of_range& e) {
    // The message is checked too, so it has to stay the same if the bounds check is rewritten.
    EXPECT_STREQ(e.what(), "invalid string position");
  }
  CLoadFromString text("m_iWidth,640", 0);  // no CR: the reader runs into the end
  EXPECT_THROW(text.ReadNamedInt(), std::out_of_range);
}

TEST(Records, PythonStructForms) {
  ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
  const auto dir = orvtest::MakeTempDir("py");
  ASSERT_EQ(Python("write '" + dir.string() + "'"), 0);

  // Here the bytes come from Python's side, so a mistake that saver and loader share would show,
  // which a round trip can't do.
  CLoadFromString l(ReadFile(dir / "record.bin"), 1);
  EXPECT_TRUE(l.ReadBool());
  EXPECT_EQ(static_cast<std::uint8_t>(l.ReadNamedByte()), 200);
  EXPECT_EQ(l.ReadNamedInt(), -123456);
  EXPECT_EQ(l.ReadDouble(), 0.1);
  EXPECT_EQ(l.ReadString(), kRecordString);
  double point[3];
  // Raw blocks have no length in front; the reader must know that three doubles, 24 bytes, follow.
  l.Read(sizeof point, point);
  EXPECT_EQ(std::memcmp(point, kPoint, sizeof point), 0);
  std::uint32_t u = 0;
  l.Read(4, &u);
  EXPECT_EQ(u, 4000000000u);
  std::uint64_t q = 0;
  l.Read(8, &q);
  EXPECT_EQ(q, (1ULL << 63) + 5);
  EXPECT_FALSE(l.ReadBool());
  EXPECT_EQ(l.Remaining(), 0u);

  CTripleData t;
  EXPECT_TRUE(t.LoadFromText(ReadFile(dir / "triple.bin")));
  for (int i = 0; i < 3; ++i) {
    // Picks the three strings in the order in which they are stored.
    const std::string& s = i == 0 ? t.m_strData0 : i == 1 ? t.m_strData1 : t.m_strData2;
    EXPECT_EQ(s, Triple(i)) << i;
  }

  // Ours decode in Python the same way.
  CSaveToString record(1);
  SaveRecord(record);
  WriteFile(dir / "ours-record.bin", record.GetString());
  EXPECT_EQ(Python("check-record '" + (dir / "ours-record.bin").string() + "'"), 0);
  CTripleData mine;
  mine.m_strData0 = Triple(0);
  mine.m_strData1 = Triple(1);
  mine.m_strData2 = Triple(2);
  WriteFile(dir / "ours-triple.bin", mine.SaveToString());
  EXPECT_EQ(Python("check-triple '" + (dir / "ours-triple.bin").string() + "'"), 0);
}

TEST(Triple, EdgeCases) {
  CTripleData t;
  // Three empty strings are three lengths of four zero bytes each.
  EXPECT_EQ(t.SaveToString(), std::string(12, '\0'));

  t.m_strData1 = "keep1";
  t.m_strData2 = "keep2";
  EXPECT_FALSE(t.LoadFromText(std::string(12, '\0')));  // byte 4 is 0: not a binary record
  // A refused record sets the first string to the text of an empty node, so it can still be
  // parsed, and leaves the other two as they were.
  EXPECT_EQ(t.m_strData0, kDecl + "<__/>\n");
  EXPECT_EQ(t.m_strData1, "keep1");
  EXPECT_EQ(t.m_strData2, "keep2");
  EXPECT_FALSE(t.LoadFromText(kDecl + "<a/>\n"));  // bare XML text
  EXPECT_EQ(t.GetData0(), CTripleData::EmptyNodeText());

  CTripleData x;
  x.m_strData0 = kDecl + "<a/>\n";
  x.m_strData1 = "";
  x.m_strData2 = std::string("\0\1", 2);
  const std::string bytes = x.SaveToString();
  // Byte 4 is the first character of the first string, and its '<' is what marks a binary record.
  // The length before it is 49, hex 31: 44 for the declaration line and 5 for the element. In bare
  // XML text byte 4 is the 'l' of "<?xml".
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x31\0\0\0<", 5));
  CTripleData y;
  // Bytes after the third string are ignored and don't make the record invalid.
  EXPECT_TRUE(y.LoadFromText(bytes + "ignored"));
  EXPECT_EQ(y.m_strData0, x.m_strData0);
  EXPECT_EQ(y.m_strData1, x.m_strData1);
  EXPECT_EQ(y.m_strData2, x.m_strData2);

  EXPECT_EQ(x.SaveData2ToString(), std::string("\2\0\0\0\0\1", 6));
  // For the third string alone, empty input counts as an empty string and not as damage.
  EXPECT_TRUE(y.LoadData2FromString(""));
  EXPECT_EQ(y.m_strData2, "");
  EXPECT_TRUE(y.LoadData2FromString(x.SaveData2ToString()));
  EXPECT_EQ(y.m_strData2, x.m_strData2);

  // Text form: three named fields.
  CSaveToString text(0);
  x.Save(text);
  // The counts include the two quotes: 49 characters give 51, none give 2, two give 4.
  EXPECT_EQ(text.GetString(), "m_strData0,51,\"" + kDecl + "<a/>\n\"\r\nm_strData1,2,\"\"\r\nm_strData2,4,\"" +
                                  std::string("\0\1", 2) + "\"\r\n");
  CLoadFromString back(text.GetString(), 0);
  CTripleData z;
  z.Load(back);
  EXPECT_EQ(z.m_strData0, x.m_strData0);
  EXPECT_EQ(z.m_strData2, x.m_strData2);
}

// Every truncation and every bad length is refused without reading past the input.
TEST(Triple, DamagedInputIsRefused) {
  CTripleData x;
  x.m_strData0 = kDecl + "<a/>\n";
  x.m_strData1 = "one";
  x.m_strData2 = "two";
  const std::string good = x.SaveToString();
  // Even the record that lacks only its last byte must be refused, and the strings read before the
  // cut must not be kept.
  for (std::size_t n = 0; n < good.size(); ++n) {
    CTripleData t;
    t.m_strData1 = "old";
    EXPECT_FALSE(t.LoadFromText(good.substr(0, n))) << n;
    EXPECT_EQ(t.m_strData0, CTripleData::EmptyNodeText());
    EXPECT_EQ(t.m_strData1, "old");
  }
  const std::string data2 = x.SaveData2ToString();
  // Starts at 1 because empty input is accepted here, as EdgeCases shows.
  for (std::size_t n = 1; n < data2.size(); ++n) {
    CTripleData t;
    EXPECT_FALSE(t.LoadData2FromString(data2.substr(0, n))) << n;
    EXPECT_EQ(t.m_strData2, "");
  }
  // The places of the three length fields: 0, then 4 + 49 = 53, then 53 + 4 + 3 = 60, past "one".
  const std::size_t offsets[] = {0, 4 + x.m_strData0.size(), 8 + x.m_strData0.size() + 3};
  // Negative lengths, ones that would overflow when added to a position, and ones that are merely
  // too large: the whole record has 67 bytes, so 1000 is too many.
  const std::int32_t lengths[] = {-1, INT_MIN, INT_MAX, 1 << 24, 1000};
  for (std::size_t offset : offsets) {
    for (std::int32_t length : lengths) {
      std::string bad = good;
      std::memcpy(bad.data() + offset, &length, 4);
      if (offset == 0) bad[4] = '<';  // still looks like a binary record
      CTripleData t;
      EXPECT_FALSE(t.LoadFromText(bad)) << offset << " " << length;
      // Cut at the field, the rest begins with the same bad length, so the reader of the third
      // string has to refuse it too.
      EXPECT_FALSE(t.LoadData2FromString(bad.substr(offset))) << offset << " " << length;
    }
  }
  // The text form runs into the end of a truncated record and stops there.
  CSaveToString text(0);
  x.Save(text);
  const std::string& full = text.GetString();
  // Every proper prefix throws, even the one short of only the last LF, which the reader still
  // looks for after the CR.
  for (std::size_t n = 0; n < full.size(); ++n) {
    CLoadFromString l(full.substr(0, n), 0);
    CTripleData t;
    EXPECT_THROW(t.Load(l), std::out_of_range) << n;
  }
  // A negative or huge count in the text form does the same.
  for (const char* input : {"m_strData0,-5,\"abc\"\r\n", "m_strData0,1,\"abc\"\r\n", "m_strData0,7,\"abc\"\r\n",
                            "m_strData0,2147483647,\"abc\"\r\n"}) {
    CLoadFromString l(input, 0);
    // The right count would be 5, for three letters and two quotes. With 1 or 7 the reader loses
    // its place in the field and runs into the end, so the caller gets the same exception as for a
    // cut record.
    EXPECT_THROW(l.ReadNamedString(), std::out_of_range) << input;
  }
}

}  // namespace
