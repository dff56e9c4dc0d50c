// Helpers for tests: the process's temporary root and fresh folders below it.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace orvtest {
// HOME, XDG folders, TMPDIR, HALVEX_REGISTRY_DIR and HALVEX_GLOBAL_LOCK_DIR all lie below this folder.
const std::filesystem::path& ProcessTempRoot();
// A new empty folder below the root.
std::filesystem::path MakeTempDir(const std::string& stem = "t");

// Runs a shell command; its exit code (-1 when it did not end normally) and its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// A path quoted for the shell.
std::string Quote(const std::filesystem::path& path);
// The whole file as bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// A path as wide text, and wide text as UTF-8.
std::wstring W(const std::filesystem::path& path);
std::string Narrow(const std::wstring& text);

// Sets an environment variable (removes it for nullptr) until the object ends, then puts back what
// was there.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = ::getenv(name)) m_old = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_old)
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// The text a call throws as a std::string, or "" when it returns.
template <class F>
std::string ThrownText(F&& f) {
  try {
    f();
  } catch (const std::string& text) {
    return text;
  }
  return "";
}

#ifdef ORVELLA_TEST_DATA
// A script kept in the test folder's scripts/ beside data/.
inline std::string Script(const std::string& name) {
  return (std::filesystem::path(ORVELLA_TEST_DATA) / ".." / "scripts" / name).lexically_normal().string();
}
#endif
}  // namespace orvtest
