// The export packager's side, played by an independent Python script: copies of the viewer program
// with records appended, and notice files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/BuiltInSecrets.h"

namespace apptest {

inline std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

inline void Touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A copy of the Voxa program in the folder, packed with the packer's options (record key bytes in
// hexadecimal; the configured key when empty).
inline std::filesystem::path PackedProgram(const std::filesystem::path& dir, const std::string& options,
                                           const std::string& keyHex = "") {
  const std::filesystem::path program = dir / "Voxa";
  const std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("packer.py")) +
                              " pack " + orvtest::Quote(std::filesystem::path(ORVELLA_BIN_DIR) / "Voxa") + " " +
                              orvtest::Quote(program) + " " + (keyHex.empty() ? HexOf(app::GetRecordKeyBytes()) : keyHex) +
                              " " + options;
  EXPECT_EQ(orvtest::RunCommand(command), 0) << command;
  return program;
}

// The notice file of the text (ANSI bytes) enciphered with the phrase.
inline void WriteNotice(const std::filesystem::path& path, const std::string& phrase, const std::string& text) {
  const std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("packer.py")) +
                              " message " + orvtest::Quote(path) + " '" + phrase + "' " + HexOf(text);
  ASSERT_EQ(orvtest::RunCommand(command), 0) << command;
}

}  // namespace apptest
