// Outside tools for the volume format tests: commands, Debian's Python, the test scripts.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <cstdint>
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

// Little-endian words of a byte string (file headers).
inline std::uint32_t LittleU32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline std::uint16_t LittleU16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

}  // namespace voltest
