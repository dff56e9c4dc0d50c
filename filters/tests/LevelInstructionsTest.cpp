// The machine code of libQuillon.so: an instruction beyond the baseline instruction set appears only
// in the FFT engine's level namespaces, and never above the level of its namespace. A function of
// another namespace with such an instruction would crash on a processor without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "platform/testsupport/References.h"

namespace levelinstructions {

// The level that first has an instruction: 1 SSE3, 2 SSSE3, 3 SSE4.1, 4 anything later (SSE4.2,
// AVX and above); 0 for the baseline.
int InstructionLevel(const std::string& mnemonic, const std::string& operands) {
  static const std::set<std::string> kSse3 = {"addsubps", "addsubpd", "haddps",   "haddpd", "hsubps",
                                              "hsubpd",   "movshdup", "movsldup", "movddup", "lddqu",
                                              "monitor",  "mwait"};
  static const std::set<std::string> kSsse3 = {"pabsb",  "pabsw",  "pabsd",   "palignr",   "phaddw",   "phaddd",
                                               "phaddsw", "phsubw", "phsubd", "phsubsw",  "pmaddubsw", "pmulhrsw",
                                               "pshufb", "psignb", "psignw",  "psignd"};
  static const std::set<std::string> kSse41 = {
      "blendps", "blendpd", "blendvps", "blendvpd", "pblendvb", "pblendw", "dpps",    "dppd",     "extractps",
      "insertps", "movntdqa", "mpsadbw", "packusdw", "pcmpeqq", "pextrb",  "pextrd",  "pextrq",   "pinsrb",
      "pinsrd",  "pinsrq",  "pmaxsb",   "pmaxsd",   "pmaxud",   "pmaxuw",  "pminsb",  "pminsd",   "pminud",
      "pminuw",  "pmuldq",  "pmulld",   "ptest",    "roundps",  "roundpd", "roundss", "roundsd",  "phminposuw"};
  static const std::set<std::string> kSse42 = {"pcmpgtq", "pcmpestri", "pcmpestrm", "pcmpistri", "pcmpistrm"};
  if (kSse3.count(mnemonic) == 1 || mnemonic.rfind("fisttp", 0) == 0) return 1;
  if (kSsse3.count(mnemonic) == 1) return 2;
  if (kSse41.count(mnemonic) == 1 || mnemonic.rfind("pmovsx", 0) == 0 || mnemonic.rfind("pmovzx", 0) == 0) return 3;
  if (kSse42.count(mnemonic) == 1 || mnemonic.rfind("crc32", 0) == 0) return 4;
  const bool vectorRegisters = operands.find("%xmm") != std::string::npos || operands.find("%ymm") != std::string::npos ||
                               operands.find("%zmm") != std::string::npos;
  if (mnemonic.size() > 1 && mnemonic[0] == 'v' && (vectorRegisters || mnemonic.rfind("vzero", 0) == 0)) return 4;
  if (mnemonic.size() > 1 && mnemonic[0] == 'k' && operands.find("%k") != std::string::npos) return 4;
  return 0;
}

// The level a function may use: its namespace's, or the baseline.
int AllowedLevel(const std::string& function) {
  const std::string name = function.substr(0, function.find('('));
  if (name.find("fft::sse3::") != std::string::npos) return 1;
  if (name.find("fft::ssse3::") != std::string::npos) return 2;
  if (name.find("fft::sse4::") != std::string::npos) return 3;
  if (name.find("fft::avx::") != std::string::npos) return 4;
  return 0;
}

TEST(QuillonMachineCode, InstructionsBeyondTheBaselineStayInTheirLevels) {
  ORVTEST_REQUIRE_PROGRAM("objdump");
  const std::string library = std::string(ORVELLA_BIN_DIR) + "/libQuillon.so";
  const std::string command = "objdump -d -C --no-show-raw-insn '" + library + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string function;
  std::map<int, int> levelFunctionsWithNewInstructions;  // namespace level -> functions
  std::set<std::string> counted;
  int functions = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // "0000000000012340 <name>:" opens a function.
    const auto open = text.find(" <");
    if (open != std::string::npos && !text.empty() && text.back() == ':' && text[0] != ' ') {
      function = text.substr(open + 2, text.size() - open - 4);
      ++functions;
      continue;
    }
    // "   12345:\tmnemonic operands"
    const auto tab = text.find(":\t");
    if (tab == std::string::npos || function.empty()) continue;
    std::string rest = text.substr(tab + 2);
    const auto space = rest.find_first_of(" \t");
    const std::string mnemonic = rest.substr(0, space);
    const std::string operands = space == std::string::npos ? "" : rest.substr(space);
    const int used = InstructionLevel(mnemonic, operands);
    if (used == 0) continue;
    const int allowed = AllowedLevel(function);
    EXPECT_LE(used, allowed) << function << " uses " << mnemonic << operands;
    if (allowed > 0 && counted.insert(function).second) ++levelFunctionsWithNewInstructions[allowed];
  }
  EXPECT_EQ(::pclose(pipe), 0);
  ASSERT_GT(functions, 100) << "no disassembly of " << library;
  // The scan sees the levels' own instructions (the SSE3 level's duplicate moves at least, and the
  // AVX level's VEX-coded ones).
  EXPECT_GT(levelFunctionsWithNewInstructions[1], 0);
  EXPECT_GT(levelFunctionsWithNewInstructions[4], 0);
}

}  // namespace levelinstructions
