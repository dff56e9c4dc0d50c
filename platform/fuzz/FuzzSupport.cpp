/*
 * Gives one fuzz process a private temporary folder and the file helpers that work inside it. The
 * folder's path sits in a single global, set by the first call that needs it, and every later path
 * is built from it. Redirecting the environment relies on that cached value: TMPDIR itself is
 * changed, yet the folder stays where it was first made.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/fuzz/FuzzHarness.h"

namespace orvfuzz {
namespace {

std::string g_scratch;

void RemoveScratch() {
  // The error code keeps a failed removal from throwing inside an exit handler, which would end
  // the process.
  std::error_code ec;
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ec);
}

const std::string& ScratchFolder() {
  if (g_scratch.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so they must stay last and the buffer must
    // be writable.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvella-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::perror("orvella fuzz: scratch folder");
      std::abort();
    }
    g_scratch = pattern;
    std::atexit(RemoveScratch);
  }
  return g_scratch;
}

}  // namespace

void Fail(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s%s%s\n", file, line, what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::fflush(stderr);
  // abort runs no atexit handlers, so the scratch folder and the input in it remain after a failed
  // check.
  std::abort();
}

void IsolateProcess() {
  const std::string root = ScratchFolder();
  const char* folders[][2] = {{"HOME", "/home"},
                              {"XDG_CONFIG_HOME", "/home/.config"},
                              {"XDG_DATA_HOME", "/home/.local/share"},
                              {"XDG_RUNTIME_DIR", "/run"},
                              {"HALVEX_REGISTRY_DIR", "/registry"},
                              {"HALVEX_GLOBAL_LOCK_DIR", "/global"},
                              {"TMPDIR", "/tmp"}};
  for (const auto& [variable, folder] : folders) {
    std::error_code ec;
    std::filesystem::create_directories(root + folder, ec);
    ::setenv(variable, (root + folder).c_str(), 1);
  }
  // Runtime folders must be open to their owner alone (mode 0700). This overload throws, so a
  // missing folder ends the run here.
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
}

std::string ScratchPath(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

std::string FreshScratchFolder(std::string_view name) {
  const std::string path = ScratchPath(name);
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  std::filesystem::create_directories(path);
  return path;
}

std::string WriteScratch(std::string_view name, std::string_view bytes) {
  const std::string path = ScratchPath(name);
  // Truncation keeps the tail of a longer earlier input out of this one; the stream is flushed and
  // closed on return.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string WriteScratch(std::string_view name, const std::uint8_t* data, std::size_t size) {
  return WriteScratch(name, AsText(data, size));
}

std::string ReadWhole(const std::string& path) {
  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace orvfuzz
