// Helpers for tests: the process's temporary root and fresh folders below it.
#pragma once
#include <filesystem>
#include <string>

namespace orvtest {
// HOME, XDG folders, TMPDIR and HALVEX_REGISTRY_DIR all lie below this folder.
const std::filesystem::path& ProcessTempRoot();
// A new empty folder below the root.
std::filesystem::path MakeTempDir(const std::string& stem = "t");

// Runs a shell command; its exit code (-1 when it did not end normally) and its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& path);
// True when Debian's /usr/bin/python3 can import every module (comma-separated).
bool HavePythonModules(const std::string& modules);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

#ifdef ORVELLA_TEST_DATA
// A script kept in the test folder's scripts/ beside data/.
inline std::string Script(const std::string& name) {
  return (std::filesystem::path(ORVELLA_TEST_DATA) / ".." / "scripts" / name).lexically_normal().string();
}
#endif
}  // namespace orvtest
