// Outside tools for the volume format tests: commands, Debian's Python, the test scripts.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace voltest {

using orvtest::Quote;
using orvtest::RunCommand;
using orvtest::Script;

// Whitespace-separated words of a line.
inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream s(line);
  std::vector<std::string> out;
  for (std::string w; s >> w;) out.push_back(w);
  return out;
}

}  // namespace voltest
