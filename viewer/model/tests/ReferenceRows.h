// The Python references of the model tests that work on rows of numbers: the script reads one row a
// line on standard input and answers one row a line.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace modeltest {

// The script's answer rows to the input rows, parsed in the C locale; empty when the script fails.
inline std::vector<std::vector<double>> ReferenceRows(const std::filesystem::path& script, const std::string& mode,
                                                      const std::string& input) {
  const std::filesystem::path file = orvtest::MakeTempDir("rows") / "input.txt";
  std::ofstream(file) << input;
  std::string output;
  const int rc = orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(script) + " " + mode + " < " +
                                         orvtest::Quote(file),
                                     &output);
  EXPECT_EQ(rc, 0) << output;
  std::vector<std::vector<double>> rows;
  if (rc != 0) return rows;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    numbers.imbue(std::locale::classic());
    std::vector<double> row;
    for (double value = 0; numbers >> value;) row.push_back(value);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace modeltest
