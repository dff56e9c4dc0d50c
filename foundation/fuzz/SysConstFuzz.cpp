// Fuzz harness of the system-constant files: the first byte picks the form, the other bytes are
// the file. 0: CSystemConstant_Simple (CSV records with escapes), 1: CSharedSystemConstant (plain
// lines). A table read is written, read again and must come back the same.
#include <string>
#include <vector>

#include "foundation/BinaryStorage/SharedSystemConstant.h"
#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

using SimpleTable = std::map<std::string, std::pair<std::string, std::string>>;

// Both overloads only build the text of a failure message. The table is a sorted map, so two equal
// tables give equal texts and a difference shows at the same place in both.
std::string Describe(const SimpleTable& t) {
  std::string s;
  for (const auto& [k, v] : t) s += "[" + k + "|" + v.first + "|" + v.second + "]";
  return s;
}

std::string Describe(const CSharedSystemConstant::Table& t) {
  std::string s;
  for (const auto& [k, v] : t) s += "[" + plat::ToUtf8(k) + "|" + plat::ToUtf8(v.first) + "|" + plat::ToUtf8(v.second) + "]";
  return s;
}

// An input the reader refuses ends the run without a failure. Once a table has been read, though,
// writing it and reading the written file must both succeed.
void RoundTripSimple(const std::wstring& in, const std::wstring& out) {
  CSystemConstant_Simple first(1000);
  if (!first.ReadFromFile(in, true)) return;
  FUZZ_REQUIRE(first.WriteToFile(out), "write failed");
  CSystemConstant_Simple second(1000);
  FUZZ_REQUIRE(second.ReadFromFile(out, true), "written file not read");
  // Binding to the map type makes the comparison below cover the whole table: the keys and both
  // texts of each entry.
  const SimpleTable& a = first;
  const SimpleTable& b = second;
  FUZZ_REQUIRE(a == b, "read back " + Describe(b) + " from " + Describe(a));
}

void RoundTripShared(const std::wstring& in, const std::wstring& out) {
  CSharedSystemConstant first;
  // Read-only is set before the read on both objects. The explicit WriteToFile below is still
  // required to succeed on such an object.
  first.SetReadOnly(true);
  if (!first.ReadFromFile(in)) return;
  FUZZ_REQUIRE(first.WriteToFile(out), "write failed");
  CSharedSystemConstant second;
  second.SetReadOnly(true);
  FUZZ_REQUIRE(second.ReadFromFile(out), "written file not read");
  FUZZ_REQUIRE(first.GetTable() == second.GetTable(),
               "read back " + Describe(second.GetTable()) + " from " + Describe(first.GetTable()));
}

}  // namespace

// Only the parity of the first byte counts, so 0x07 picks the shared form just as 0x01 does. An
// input of one byte is still run, with an empty file.
void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  static const std::wstring in = plat::FromUtf8(orvfuzz::ScratchPath("in.csv"));
  static const std::wstring out = plat::FromUtf8(orvfuzz::ScratchPath("out.csv"));
  orvfuzz::WriteScratch("in.csv", data + 1, size - 1);
  if (data[0] % 2 == 0)
    RoundTripSimple(in, out);
  else
    RoundTripShared(in, out);
}

// Tables our writers made: escapes, double-byte text, blanks, empty values and comments.
std::vector<std::string> FuzzSeeds() {
  // Both seeds are written to this one path, so the first file must be read into the list before
  // the second table is written.
  const std::wstring path = plat::FromUtf8(orvfuzz::ScratchPath("seed.csv"));
  std::vector<std::string> seeds;
  {
    CSystemConstant_Simple sc(1000);
    sc.SetstrValue("CtTaskId", "CT_20240101.120000");
    // A comma and the text "#." are what the CSV escape has to rewrite: "a,b #. c" escapes to
    // "a#.b ##. c". Here the key needs it too.
    sc.SetstrValue("Comma,Key", "a,b #. c");
    sc.SetstrValue("Sjis", "\x95\x5C\x83\x5C\x94\x5C");
    sc.SetstrValue("Empty", "");
    sc["Commented"] = {"1.5", "mm, per voxel"};
    sc.WriteToFile(path);
    // The form byte is built with a count because a plain "\0" literal would be taken as an empty
    // string and the seed would lose its first byte.
    seeds.push_back(std::string(1, '\0') + orvfuzz::ReadWhole(plat::ToUtf8(path)));
  }
  {
    CSharedSystemConstant ssc;
    ssc.SetValue(L"CT_20240101.120000", "//server/share/CT_20240101.120000");
    ssc.SetValue(L"\u65E5\u672C", "\x95\x5C\x83\x5C");
    ssc.SetValue(L"NoValue", "");
    ssc.WriteToFile(path);
    ssc.SetReadOnly(true);
    seeds.push_back(std::string(1, '\1') + orvfuzz::ReadWhole(plat::ToUtf8(path)));
  }
  return seeds;
}
