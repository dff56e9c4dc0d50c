// Outside tools for the volume format tests: commands, Debian's Python, the test scripts.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace voltest {

inline bool HaveProgram(const std::string& path) { return std::filesystem::exists(path); }

// Runs a shell command; returns its exit code and its standard output (and error, with 2>&1).
inline int Run(const std::string& command, std::string* output = nullptr) {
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

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::string Script(const std::string& name) {
  return (std::filesystem::path(ORVELLA_TEST_DATA) / ".." / "scripts" / name).lexically_normal().string();
}

// True when Debian's python3 has every module.
inline bool HavePythonModules(const std::string& modules) {
  return HaveProgram("/usr/bin/python3") && Run("/usr/bin/python3 -c 'import " + modules + "' 2>/dev/null") == 0;
}

// Whitespace-separated words of a line.
inline std::vector<std::string> Words(const std::string& line) {
  std::istringstream s(line);
  std::vector<std::string> out;
  for (std::string w; s >> w;) out.push_back(w);
  return out;
}

}  // namespace voltest
