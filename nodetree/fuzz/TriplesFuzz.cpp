// Fuzz harness of the compact records: triples (binary LoadFromText, binary and text Load over
// CLoadFromString), the lone third string (LoadData2FromString) and CLoader's typed reads. What
// parsed is written with our savers and read again; both reads must agree, and a binary record
// written from what was read must be the bytes that were read.
//
// First byte: the entry point (modulo 5). For typed reads the next byte is the number of reads,
// then one byte per read chooses its type; the rest is the record.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "nodetree/Loader.h"
#include "nodetree/Saver.h"
#include "nodetree/TripleData.h"
#include "platform/fuzz/FuzzHarness.h"

namespace {

// The order is part of the input format: the first byte modulo kEntryCount picks the entry, so 7
// gives 7 % 5 = 2, kData2. Reordering would change what stored inputs exercise, and kEntryCount
// must stay last.
enum Entry { kTripleBinary, kTripleText, kData2, kTypedBinary, kTypedText, kEntryCount };

bool SameTriple(const CTripleData& a, const CTripleData& b) {
  return a.m_strData0 == b.m_strData0 && a.m_strData1 == b.m_strData1 && a.m_strData2 == b.m_strData2;
}

void FuzzTripleBinary(const std::string& record) {
  CTripleData first;
  // Marker values show whether a refused record touched the strings it must leave alone.
  first.m_strData1 = "kept1";
  first.m_strData2 = "kept2";
  if (!first.LoadFromText(record)) {
    FUZZ_REQUIRE(first.m_strData0 == CTripleData::EmptyNodeText(), "a refused record leaves the empty node");
    FUZZ_REQUIRE(first.m_strData1 == "kept1" && first.m_strData2 == "kept2", "a refused record keeps strings 1, 2");
    return;
  }
  const std::string written = first.SaveToString();
  // Only the leading bytes are compared, since the input may go on after the third string.
  FUZZ_REQUIRE(record.compare(0, written.size(), written) == 0, "the record written is not the record read");
  CTripleData second;
  FUZZ_REQUIRE(second.LoadFromText(written), "the record written does not load");
  FUZZ_REQUIRE(SameTriple(first, second), "the triple changed through the binary form");
}

// Compares the strings only; unlike the binary check, it does not ask that the text written match
// the text read byte for byte.
void FuzzTripleText(const std::string& record) {
  CTripleData first;
  try {
    CLoadFromString loader(record, 0);
    first.Load(loader);
  } catch (const std::out_of_range&) {
    // Arbitrary input may be refused, which ends the run quietly. The same exception below is a
    // failure, because that text came from the saver.
    return;
  }
  CSaveToString saver(0);
  first.Save(saver);
  CTripleData second;
  try {
    CLoadFromString loader(saver.GetString(), 0);
    second.Load(loader);
  } catch (const std::out_of_range&) {
    FUZZ_REQUIRE(false, "the text record written does not load: " + saver.GetString());
  }
  FUZZ_REQUIRE(SameTriple(first, second), "the triple changed through the text form: " + saver.GetString());
}

void FuzzData2(const std::string& record) {
  CTripleData first;
  first.m_strData2 = "old";
  if (!first.LoadData2FromString(record)) {
    FUZZ_REQUIRE(first.m_strData2.empty(), "a refused string is not emptied");
    return;
  }
  // Empty input is accepted but is not a record. It must leave here, because saving the empty
  // string writes a 4-byte length that the prefix comparison below would not find in it.
  if (record.empty()) {
    FUZZ_REQUIRE(first.m_strData2.empty(), "no bytes give an empty string");
    return;
  }
  const std::string written = first.SaveData2ToString();
  FUZZ_REQUIRE(record.compare(0, written.size(), written) == 0, "the string written is not the string read");
  CTripleData second;
  FUZZ_REQUIRE(second.LoadData2FromString(written), "the string written does not load");
  FUZZ_REQUIRE(second.m_strData2 == first.m_strData2, "the string changed through the binary form");
}

// Typed reads. The text form only has named fields (unnamed values have no separators), so the
// text-form reads are the named ones and flags and doubles read within a field.
enum Read { kBool, kDouble, kString, kNamedInt, kNamedByte, kNamedString, kReadCount };

// One value of whichever kind was read. The members that kind does not use keep their defaults, so
// equality can compare them all.
struct Value {
  Read read = kBool;
  bool flag = false;
  double number = 0;
  std::int32_t integer = 0;
  std::string text;

  bool operator==(const Value& o) const {
    // The double is compared by its bytes, so a NaN equals the same NaN, while 0.0 and -0.0
    // differ.
    return read == o.read && flag == o.flag && std::memcmp(&number, &o.number, sizeof number) == 0 &&
           integer == o.integer && text == o.text;
  }
};

// Reads in order until one throws; a text-form double that overflowed ends the list (the text
// form has no spelling of infinity that reads back).
std::vector<Value> ReadValues(CLoader& loader, const std::vector<Read>& reads) {
  std::vector<Value> values;
  // Flags and doubles have no named read here, so in text form the field's name and line end are
  // read around them.
  const bool named = !loader.IsBinary();
  try {
    for (Read read : reads) {
      Value v;
      v.read = read;
      switch (read) {
        case kBool:
          if (named) loader.BeginField();
          v.flag = loader.ReadBool();
          if (named) loader.EndField();
          break;
        case kDouble:
          if (named) loader.BeginField();
          v.number = loader.ReadDouble();
          if (named) loader.EndField();
          // Returning before the push keeps the value out of the list, so it is not written back.
          if (named && !std::isfinite(v.number)) return values;
          break;
        case kString: v.text = named ? loader.ReadNamedString() : loader.ReadString(); break;
        case kNamedInt: v.integer = loader.ReadNamedInt(); break;
        case kNamedByte: v.integer = loader.ReadNamedByte(); break;
        case kNamedString: v.text = loader.ReadNamedString(); break;
        case kReadCount: break;
      }
      // Reached only when the whole read, including its field end, succeeded. The size of the list
      // is therefore the number of complete reads.
      values.push_back(std::move(v));
    }
  } catch (const std::out_of_range&) {
  }
  return values;
}

// Writes fixed field names, since Value does not keep the names that were read and the comparison
// concerns values alone.
std::string WriteValues(const std::vector<Value>& values, bool binary) {
  CSaveToString saver(binary ? 1 : 0);
  for (const Value& v : values) {
    switch (v.read) {
      case kBool:
        saver.BeginField("bFlag");
        saver.WriteBool(v.flag);
        saver.EndField();
        break;
      case kDouble:
        saver.BeginField("dValue");
        saver.WriteDouble(v.number);
        saver.EndField();
        break;
      case kString:
        if (binary) {
          saver.WriteString(v.text);
        } else {
          // Mirrors ReadValues, which reads a kString as a named string in text form; the two
          // choices must change together.
          saver.WriteNamedString("strText", v.text);
        }
        break;
      case kNamedInt: saver.WriteNamedInt("iValue", v.integer); break;
      // The cast keeps the low eight bits, so the seed's -56 is written as 200.
      case kNamedByte: saver.WriteNamedByte("byValue", static_cast<std::uint8_t>(v.integer)); break;
      case kNamedString: saver.WriteNamedString("strName", v.text); break;
      case kReadCount: break;
    }
  }
  return saver.GetString();
}

void FuzzTyped(const std::uint8_t* data, std::size_t size, bool binary) {
  if (size == 0) return;
  // The count is capped by the bytes that follow it: with size 4 and a first byte of 9, three
  // reads are chosen and the record is empty.
  const std::size_t count = std::min<std::size_t>(data[0], size - 1);
  std::vector<Read> reads;
  // The modulo makes each byte a valid choice: 8 % 6 = 2, kString.
  for (std::size_t i = 0; i < count; ++i) reads.push_back(static_cast<Read>(data[1 + i] % kReadCount));
  const std::string record(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);

  CLoadFromString loader(record, binary ? 1 : 0);
  const std::vector<Value> first = ReadValues(loader, reads);
  const std::string written = WriteValues(first, binary);
  CLoadFromString again(written, binary ? 1 : 0);
  // Reading stops at the first failure, so the completed reads are the first first.size() entries,
  // and only those were written and are repeated.
  const std::vector<Value> second = ReadValues(again, {reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(first.size())});
  FUZZ_REQUIRE(second == first, std::string("typed values changed through the ") + (binary ? "binary" : "text") +
                                    " form: " + written);
  // This can be required of the second loader because its text holds only what was written; the
  // input record may have a tail.
  FUZZ_REQUIRE(again.Remaining() == 0, "bytes left after reading back what was written: " + written);
}

std::string Selected(Entry entry, const std::string& body) { return std::string(1, static_cast<char>(entry)) + body; }

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (static_cast<Entry>(data[0] % kEntryCount)) {
    case kTripleBinary: FuzzTripleBinary(body); break;
    case kTripleText: FuzzTripleText(body); break;
    case kData2: FuzzData2(body); break;
    case kTypedBinary: FuzzTyped(data + 1, size - 1, true); break;
    case kTypedText: FuzzTyped(data + 1, size - 1, false); break;
    // The modulo cannot give this value; the case only completes the switch.
    case kEntryCount: break;
  }
}

std::vector<std::string> FuzzSeeds() {
  CTripleData triple;
  triple.m_strData0 = CTripleData::EmptyNodeText();
  // Holds a comma and a backslash to be escaped, then a pair whose second byte is a backslash,
  // which must stay unescaped.
  triple.m_strData1 = "Pan,o\\rama \x82\xA0\x82\\";
  // The explicit length 9 keeps the bytes after the embedded NUL, where a plain literal would
  // stop.
  triple.m_strData2 = std::string("bytes\0\xFF\r\n", 9);
  CSaveToString text(0);
  triple.Save(text);

  std::vector<Value> values(kReadCount);
  // Entry i holds read kind i, so the enumerators below index the list directly.
  for (int i = 0; i < kReadCount; ++i) values[static_cast<std::size_t>(i)].read = static_cast<Read>(i);
  values[kBool].flag = true;
  values[kDouble].number = -1.25e-7;
  values[kString].text = "a,b\\c";
  values[kNamedInt].integer = -40000;
  values[kNamedByte].integer = -56;
  values[kNamedString].text = "\x83\x5C,x";
  // Builds the prefix FuzzTyped expects: a count byte of 6, then one type byte for each value. It
  // is the same for both forms; only the record after it differs.
  std::string reads(1, static_cast<char>(values.size()));
  for (const Value& v : values) reads += static_cast<char>(v.read);

  return {Selected(kTripleBinary, triple.SaveToString()),
          Selected(kTripleText, text.GetString()),
          Selected(kData2, triple.SaveData2ToString()),
          Selected(kTypedBinary, reads + WriteValues(values, true)),
          Selected(kTypedText, reads + WriteValues(values, false))};
}
