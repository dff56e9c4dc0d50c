// Fuzz harness of the CSV field readers (CsvStream.h). The first byte picks the sequence of
// readers (token, text, unescaped text, number, rest of line) applied to the file made of the
// other bytes; the text fields read are written back as one record and read again.
#include <string>
#include <vector>

#include "foundation/BinaryStorage/CsvStream.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

enum Op { kToken, kBlankText, kText, kFloat, kSkip, kOpCount };

// Whether a raw field holds a comma, line feed or (for a token) blank outside a double-byte pair.
std::string BadByteOutsidePair(const std::string& field, bool bToken) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (plat::IsSjisLeadByte(c)) {
      ++i;
      continue;
    }
    if (c == ',' || c == '\n' || (bToken && (c == ' ' || c == '\t'))) return "byte " + std::to_string(c);
  }
  return {};
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  static const std::string path = orvfuzz::ScratchPath("fields.csv");
  static const std::wstring wpath = plat::FromUtf8(path);
  static const std::wstring wback = plat::FromUtf8(orvfuzz::ScratchPath("back.csv"));
  orvfuzz::WriteScratch("fields.csv", data + 1, size - 1);
  unsigned pattern = data[0];

  std::vector<std::string> texts;
  {
    CifstreamCsv_<0> in(wpath);
    // Every reader consumes at least one byte or stops at a line feed; a skip follows a few reads
    // so that a record's line feed is passed, which bounds the work by the input size.
    const std::size_t limit = 4 * size + 16;
    for (std::size_t step = 0; step < limit && !in.IsEof(); ++step) {
      const Op op = step % 4 == 3 ? kSkip : static_cast<Op>(pattern % kOpCount);
      pattern = pattern / kOpCount + (pattern % kOpCount) * 51;
      std::string field;
      switch (op) {
        case kToken:
        case kBlankText: {
          in.ReadField(field, op == kBlankText);
          const std::string bad = BadByteOutsidePair(field, op == kToken);
          FUZZ_REQUIRE(bad.empty(), "raw field holds a separator: " + bad);
          break;
        }
        case kText:
          in >> field;
          texts.push_back(field);
          break;
        case kFloat: {
          float value = 0;
          ReadCsvFloat(in, value);
          break;
        }
        case kSkip:
        case kOpCount:
          in.SkipLine();
          break;
      }
    }
  }
  if (texts.empty()) return;

  // Escaping is stable after one pass: Escape(Unescape(Escape(s))) == Escape(s).
  for (const std::string& t : texts) {
    const std::string once = EscapeCsvField(t);
    FUZZ_REQUIRE(EscapeCsvField(UnescapeCsvField(once)) == once, "escape not stable for " + t);
  }
  // The texts as one record, read back field by field.
  {
    CofstreamCsv_<0> out(wback);
    for (const std::string& t : texts) out << t;
    out.EndLine();
  }
  CifstreamCsv_<0> back(wback);
  for (const std::string& t : texts) {
    std::string again;
    back >> again;
    FUZZ_REQUIRE(EscapeCsvField(again) == EscapeCsvField(t), "text came back as " + again + " not " + t);
  }
}

// Records our writer made, with escapes and double-byte text, under a few reader sequences.
std::vector<std::string> FuzzSeeds() {
  const std::wstring wpath = plat::FromUtf8(orvfuzz::ScratchPath("seed.csv"));
  const std::vector<std::vector<std::string>> records = {
      {"Key1", "a,b and #. too", "ends in #"}, {"Sjis", "\x95\x5C\x83\x5C", "  1.5e3"}, {"n", "-2,5", ""}};
  {
    CofstreamCsv_<0> out(wpath);
    for (const auto& record : records) {
      for (const std::string& field : record) out << field;
      out.EndLine();
    }
  }
  const std::string text = orvfuzz::ReadWhole(plat::ToUtf8(wpath));
  return {std::string(1, '\x00') + text, std::string(1, '\x07') + text, std::string(1, '\x5B') + text,
          std::string(1, '\xC3') + text};
}
