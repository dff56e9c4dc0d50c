/*
 * Finds out whether the outside programs and Python modules that checks rely on are present, and
 * words the message for a missing one. Programs are looked up along the search path as a shell
 * does it, while modules are tried by running the interpreter. The environment decides whether
 * references are required.
 */
#include "platform/testsupport/References.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/testsupport/TestSupport.h"

namespace orvtest {

namespace {

bool IsRunnableFile(const std::string& path) {
  // A directory can also pass the X_OK test, so the type is checked as well.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The search path of the shell: PATH, or the system's default when PATH is unset.
std::string SearchPath() {
  if (const char* path = ::getenv("PATH")) return path;
  // The first call only asks for the size, which includes the NUL; 0 leaves the string empty.
  std::string fallback(::confstr(_CS_PATH, nullptr, 0), '\0');
  if (!fallback.empty()) {
    ::confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.pop_back();  // the terminating NUL
  }
  return fallback;
}

}  // namespace

const char* const kXvfbRun = ORVELLA_XVFB_RUN;

bool ReferencesRequired() {
  const char* ci = ::getenv("CI");
  // Any non-empty value of CI counts, even "0", whereas the other variable must be exactly "1".
  if (ci && *ci) return true;
  const char* required = ::getenv("ORVELLA_REQUIRE_REFERENCES");
  return required && std::string(required) == "1";
}

bool HaveProgram(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return IsRunnableFile(name);
  const std::string path = SearchPath();
  // An empty part means the current directory: "/bin::/usr/bin" tries /bin, then ".", then
  // /usr/bin.
  for (std::size_t begin = 0;;) {
    const std::size_t end = path.find(':', begin);
    const std::string dir = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    if (IsRunnableFile((dir.empty() ? std::string(".") : dir) + "/" + name)) return true;
    if (end == std::string::npos) return false;
    begin = end + 1;
  }
}

bool HavePythonModules(const std::string& modules) {
  static std::mutex mutex;
  static std::map<std::string, bool> known;
  // Held while the interpreter runs, so threads asking for the same list start it only once.
  // Failures are remembered too.
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = known.find(modules);
  if (found != known.end()) return found->second;
  const bool have = IsRunnableFile(kPython) &&
                    RunCommand(std::string(kPython) + " -c " + Quote("import " + modules) + " >/dev/null 2>&1") == 0;
  known.emplace(modules, have);
  return have;
}

std::string PythonReference(const std::string& modules) {
  return std::string(kPython) + " with the modules " + modules;
}

std::string MissingReferenceText(const std::string& name, bool required) {
  if (required)
    return "Outside reference missing: " + name +
           ". Reference checks must run under CI (CI or ORVELLA_REQUIRE_REFERENCES=1 is set); "
           "scripts/setup.sh installs every reference.";
  return "Outside reference missing: " + name + "; its check is skipped (under CI this fails).";
}

}  // namespace orvtest
