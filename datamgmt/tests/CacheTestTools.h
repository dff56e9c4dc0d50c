// Fixtures of the task-directory cache tests: task folders with their files, system-constant files
// written by hand, and reading them back.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/testsupport/TestSupport.h"

namespace kcache {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A CT task folder: "Constants.csv" (or the given constants file name; empty for none) and a status
// file naming the task identifier (none when the identifier is empty).
inline fs::path MakeTask(const fs::path& root, const std::string& name, const std::string& strCtTaskId,
                         const std::string& constantsFile = "Constants.csv") {
  const fs::path folder = root / name;
  fs::create_directories(folder);
  if (!constantsFile.empty()) WriteText(folder / constantsFile, "");
  if (!strCtTaskId.empty()) WriteText(folder / "CtStatus.csv", "CtTaskId," + strCtTaskId + ",\r\n");
  return folder;
}

// Records "key,value," of a system-constant file, written as given (no escaping, any order).
inline void WriteRecords(const fs::path& path, const std::map<std::string, std::string>& records,
                         const char* lineEnd = "\r\n") {
  std::string text;
  for (const auto& [key, value] : records) text += key + "," + value + "," + lineEnd;
  WriteText(path, text);
}

inline std::string Str(const fs::path& path) { return path.string(); }

}  // namespace kcache
