// Export fixtures written by an independent Python script (scripts/make_export.py) from the file
// layouts, with what the script expects of them: the pixel bytes of each bitmap entry and the
// histogram of all of them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace pvtest {

struct ExportOutput {
  bool ok = false;
  std::vector<std::uint64_t> histogram;
  // Rows bottom-up, each without padding.
  std::map<std::string, std::vector<std::string>> pixels;
};

inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The text as a JSON string.
inline std::string JsonQuote(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Runs the script; its output parsed. Fails the test (and answers !ok) when the script fails.
inline ExportOutput MakeExport(const std::filesystem::path& folder, const std::string& json) {
  ExportOutput out;
  const std::string command = std::string(orvtest::kPython) + " " +
                              orvtest::Quote(PELLAR_SCRIPTS "/make_export.py") + " export " +
                              orvtest::Quote(folder) + " " + orvtest::Quote(json);
  std::string text;
  const int code = orvtest::RunCommand(command, &text);
  EXPECT_EQ(code, 0) << command;
  if (code != 0) return out;
  // {"histogram": [..], "pixels": {"NAME": ["hex", ...], ...}}
  const std::size_t open = text.find('[');
  const std::size_t close = text.find(']', open);
  std::string numbers = text.substr(open + 1, close - open - 1);
  for (std::size_t pos = 0; pos < numbers.size();) {
    const std::size_t comma = numbers.find(',', pos);
    out.histogram.push_back(std::stoull(numbers.substr(pos, comma - pos)));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  std::size_t pos = text.find("\"pixels\"");
  pos = text.find('{', pos) + 1;
  while (true) {
    const std::size_t nameStart = text.find('"', pos);
    const std::size_t rowsStart = text.find('[', pos);
    if (nameStart == std::string::npos || rowsStart == std::string::npos || nameStart > rowsStart) break;
    const std::size_t nameEnd = text.find('"', nameStart + 1);
    const std::string name = text.substr(nameStart + 1, nameEnd - nameStart - 1);
    const std::size_t rowsEnd = text.find(']', rowsStart);
    std::vector<std::string>& rows = out.pixels[name];
    for (std::size_t q = text.find('"', rowsStart); q < rowsEnd; q = text.find('"', q + 1)) {
      const std::size_t qe = text.find('"', q + 1);
      rows.push_back(text.substr(q + 1, qe - q - 1));
      q = qe;
    }
    pos = rowsEnd + 1;
  }
  out.ok = out.histogram.size() == 256;
  EXPECT_TRUE(out.ok) << text;
  return out;
}

#define PVTEST_REQUIRE_PIL() ORVTEST_REQUIRE_PYTHON("PIL")

}  // namespace pvtest
