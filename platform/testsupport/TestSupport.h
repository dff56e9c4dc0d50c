// Helpers for tests: the process's temporary root and fresh folders below it.
#pragma once
#include <filesystem>
#include <string>

namespace orvtest {
// HOME, XDG folders, TMPDIR and HALVEX_REGISTRY_DIR all lie below this folder.
const std::filesystem::path& ProcessTempRoot();
// A new empty folder below the root.
std::filesystem::path MakeTempDir(const std::string& stem = "t");
}  // namespace orvtest
