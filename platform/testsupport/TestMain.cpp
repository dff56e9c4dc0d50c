// Test entry point: every test process runs in its own temporary home, so no test touches the
// user's settings, home folder or runtime folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/FileIO.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace {
std::filesystem::path g_root;
}

namespace orvtest {
const std::filesystem::path& ProcessTempRoot() { return g_root; }

std::filesystem::path MakeTempDir(const std::string& stem) {
  std::string tmpl = (g_root / (stem + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

int RunCommand(const std::string& command, std::string* output) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  plat::ReadWholeFile(W(path), bytes);
  return bytes;
}

std::wstring W(const std::filesystem::path& path) { return plat::FromUtf8(path.string()); }

std::string Narrow(const std::wstring& text) { return plat::ToUtf8(text); }
}  // namespace orvtest

#if defined(__SANITIZE_THREAD__)
// Tests run bodies in forked children (ChildProcess.h) after the OpenMP runtime's workers started;
// the child starts threads of its own, which the thread sanitizer refuses unless told otherwise.
extern "C" const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

int main(int argc, char** argv) {
  // The process locale from the environment, as the viewer's toolkit sets it at start: number text
  // that follows the process locale shows in every test run under a comma-decimal locale.
  std::setlocale(LC_ALL, "");
  // A child started by a test (for example a multi-process run) keeps its parent's folders.
  const char* inherited = ::getenv("ORVELLA_TEST_ROOT");
  bool own = false;
  if (inherited && *inherited) {
    g_root = inherited;
  } else {
    const char* tmp = ::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvella-test-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return 2;
    g_root = tmpl;
    own = true;
    ::setenv("ORVELLA_TEST_ROOT", tmpl.c_str(), 1);
    ::setenv("HOME", (g_root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root / "home/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root / "home/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (g_root / "run").c_str(), 1);
    ::setenv("HALVEX_REGISTRY_DIR", (g_root / "registry").c_str(), 1);
    ::setenv("HALVEX_GLOBAL_LOCK_DIR", (g_root / "global").c_str(), 1);  // "Global\" named mutexes
    std::filesystem::create_directories(g_root / "home/.config");
    std::filesystem::create_directories(g_root / "home/.local/share");
    std::filesystem::create_directories(g_root / "run");
    std::filesystem::permissions(g_root / "run", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(g_root / "registry");
    std::filesystem::create_directories(g_root / "tmp");
    ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  if (own && !::getenv("ORVELLA_KEEP_TEST_TMP")) {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
  return rc;
}
