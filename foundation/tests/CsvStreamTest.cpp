#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/BinaryStorage/CsvStream.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using Record = std::vector<std::string>;

std::filesystem::path NewFile(const std::string& bytes) {
  const auto path = orvtest::MakeTempDir("csv") / "table.csv";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The key/value reading loop of the table files: a token key, two text fields, then the rest of
// the line; records with an empty key are left out.
std::vector<Record> ReadRecords(const std::filesystem::path& path) {
  CifstreamCsv_<0> in(path.wstring());
  std::vector<Record> out;
  while (!in.IsEof()) {
    std::string key, value, comment;
    in.ReadField(key, false);
    key = UnescapeCsvField(key);
    in >> value >> comment;
    in.SkipLine();
    if (!key.empty()) out.push_back({key, value, comment});
  }
  return out;
}

// Shift_JIS text whose trail bytes are 0x5C (the backslash code): U+8868 U+30BD U+80FD.
const std::string kSjis5C = "\x95\x5C\x83\x5C\x94\x5C";

}  // namespace

TEST(CsvStream, EscapeTable) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"a,b", "a#.b"},
      {"#.", "##."},
      {"x,y#.z", "x#.y##.z"},
      {"ends#", "ends#"},
      {"##", "##"},
      {"#a", "#a"},
      {"\"quoted\"", "\"quoted\""},
      {kSjis5C + ",", kSjis5C + "#."},
      {"\x81,", "\x81,"},  // a lead byte takes the next byte with it, even a comma
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeCsvField(c.text), c.escaped) << c.text;
    EXPECT_EQ(UnescapeCsvField(c.escaped), c.text) << c.escaped;
  }
  // The lenient reader: "##" before anything but "." stays, a lone "#" stays.
  EXPECT_EQ(UnescapeCsvField("a##b#"), "a##b#");
  EXPECT_EQ(UnescapeCsvField("##"), "##");
  // Limits of the format: "#" directly before a comma, and "#" before "#.", do not come back.
  EXPECT_EQ(EscapeCsvField("#,"), "##.");
  EXPECT_EQ(UnescapeCsvField("##."), "#.");
  EXPECT_EQ(EscapeCsvField("##."), "###.");
  EXPECT_EQ(UnescapeCsvField("###."), "##,");
  // Round trip of every other short text over the interesting bytes.
  const char alphabet[] = {',', '#', '.', 'a', '\x95', '\x5C'};
  for (int n = 0; n < 6 * 6 * 6 * 6; ++n) {
    std::string s;
    for (int k = n; s.size() < 4; k /= 6) s += alphabet[k % 6];
    if (s.find("#,") != std::string::npos || s.find("##") != std::string::npos) continue;
    std::size_t whole = 0;  // a lead byte without its trail at the end is left out
    while (whole < s.size()) whole += s[whole] == '\x95' ? 2 : 1;
    EXPECT_EQ(UnescapeCsvField(EscapeCsvField(s)), s.substr(0, whole == s.size() ? s.size() : s.size() - 1)) << s;
  }
}

TEST(CsvStream, WriteAndReadBack) {
  const auto path = orvtest::MakeTempDir("csv") / "out.csv";
  const std::vector<Record> records = {
      {"Key1", "a,b and #. too", "ends in #"},
      {"Sjis", kSjis5C, "\"quoted\" text"},
      {"Blank", "inner blanks kept", ""},
  };
  {
    CofstreamCsv_<0> out(path.wstring());
    for (const auto& r : records) {
      for (const auto& f : r) out << f;
      out.EndLine();
    }
  }
  const std::string head = "Key1,a#.b and ##. too,ends in #\r\nSjis," + kSjis5C + ",";
  EXPECT_EQ(orvtest::ReadFile(path).substr(0, head.size()), head);
  EXPECT_EQ(ReadRecords(path), records);
}

TEST(CsvStream, LenientReading) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<Record> records;
  };
  const Case cases[] = {
      {"two fields read an empty third", "k,v\n", {{"k", "v", ""}}},
      {"one field, no comma", "k\nm,1,2\n", {{"k", "", ""}, {"m", "1", "2"}}},
      {"last record without line feed", "a,1,x\nb,2,y", {{"a", "1", "x"}, {"b", "2", "y"}}},
      {"CR LF reads like LF", "a,1,x\r\nb,2,y\r\n", {{"a", "1", "x"}, {"b", "2", "y"}}},
      {"blanks around fields go, inner blanks stay", "  a ,  one two  ,\tz \n", {{"a", "one two", "z"}}},
      {"a token ends at its first blank", "key rest,v,c\n", {{"key", "v", "c"}}},
      {"extra fields are skipped with the line", "a,1,2,3,4\nb,5\n", {{"a", "1", "2"}, {"b", "5", ""}}},
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\nk,v,c\n", {{"k", "v", "c"}}},
      {"quotes are ordinary", "q,\"a\",\"b\"\n", {{"q", "\"a\"", "\"b\""}}},
      {"double-byte text with trail 0x5C", "s," + kSjis5C + "," + kSjis5C + " x\n", {{"s", kSjis5C, kSjis5C + " x"}}},
      {"escaped key", "a#.b,1,2\n", {{"a,b", "1", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadRecords(NewFile(c.file)), c.records);
  }
}

TEST(CsvStream, TrailBytesNeverEndAFieldOrLine) {
  // Lead bytes whose next byte is a comma or line feed: the pair is one character, so neither
  // the comma nor the line feed acts (such bytes only appear in damaged text).
  const auto path = NewFile(std::string("k,\x81,z,\x82\nv2\nnext,1\n"));
  CifstreamCsv_<0> in(path.wstring());
  std::string field;
  in.ReadField(field, true);
  EXPECT_EQ(field, "k");
  in.ReadField(field, true);
  EXPECT_EQ(field, "\x81,z");
  in.ReadField(field, true);
  EXPECT_EQ(field, "\x82\nv2");
  in.SkipLine();
  EXPECT_TRUE(in.m_bEndOfLine);
  EXPECT_FALSE(in.IsEof());
  in.ReadField(field, false);
  EXPECT_EQ(field, "next");
  in.SkipLine();
  EXPECT_TRUE(in.IsEof());  // the look-ahead after the last line feed finds the end
}

TEST(CsvStream, DamagedPairsNeverTakeTheNextSeparator) {
  // A text ending in a lead byte whose trail is a blank or the end of the file: reading keeps only
  // whole pairs, so writing the text back cannot swallow the comma or line feed after it.
  const auto path = NewFile("a,x\x95 ,c\nb,y\x95");
  EXPECT_EQ(ReadRecords(path), (std::vector<Record>{{"a", "x\x95 ", "c"}, {"b", "y", ""}}));
  // Nor can a lone lead byte the caller hands in.
  EXPECT_EQ(EscapeCsvField("y\x95"), "y");
  const auto out = orvtest::MakeTempDir("csv") / "out.csv";
  {
    CofstreamCsv_<0> csv(out.wstring());
    for (const Record& r : {Record{"a", "x\x95 ", "c"}, Record{"b", "y\x95", "z"}}) {
      for (const std::string& f : r) csv << f;
      csv.EndLine();
    }
  }
  EXPECT_EQ(ReadRecords(out), (std::vector<Record>{{"a", "x\x95 ", "c"}, {"b", "y", "z"}}));
}

TEST(CsvStream, OpenFailuresThrowTheirTexts) {
  const auto dir = orvtest::MakeTempDir("csv");
  const std::wstring path = (dir / "missing" / "x.csv").wstring();
  const std::string narrow(path.begin(), path.end());
  try {
    CofstreamCsv_<0> out(path);
    FAIL() << "no throw";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "CofstreamCsv::CofstreamCsv : can't open " + narrow);
  }
  try {
    CifstreamCsv_<0> in(path);
    FAIL() << "no throw";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "CifstreamCsv::CifstreamCsv : can't open " + narrow);
  }
}
