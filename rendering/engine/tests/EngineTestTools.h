// Helpers of the engine's tests: the event decoder script, registry values, and shared libraries
// loaded with dlopen and driven through their exports.
#pragma once
#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/frame/RavoEExports.h"

namespace enginetest {

namespace fs = std::filesystem;

// Runs a shell command; its exit code, and its standard output in *pOutput.
inline int Run(const std::string& command, std::string* pOutput) {
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  *pOutput = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HavePython() { return fs::exists("/usr/bin/python3"); }

// The lines that decode_event.py prints for one event text (its "file" line left out); a line
// "exit N" is added when the script fails.
inline std::vector<std::string> DecodeEvent(const std::string& text) {
  const fs::path file = orvtest::MakeTempDir("event") / "event.bin";
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  const fs::path script = (fs::path(ORVELLA_TEST_DATA) / ".." / "scripts" / "decode_event.py").lexically_normal();
  std::string out;
  const int rc = Run("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'", &out);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("file ", 0) != 0) lines.push_back(line);
  if (rc != 0) lines.push_back("exit " + std::to_string(rc));
  return lines;
}

inline void SetRegistryString(plat::HKEY root, const std::wstring& key, const std::wstring& name,
                              const std::wstring& text) {
  std::string bytes;
  for (wchar_t c : text + L'\0') {  // UTF-16LE; the texts here stay in the basic plane
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  plat::HKEY h = nullptr;
  plat::RegCreateKeyExW(root, key.c_str(), 0, plat::KEY_ALL_ACCESS, &h, nullptr);
  plat::RegSetValueExW(h, name.c_str(), 0, plat::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
  plat::RegCloseKey(h);
}

// A rendering library loaded from the programs' folder and called through its exports.
class CLoadedLibrary {
 public:
  explicit CLoadedLibrary(const std::string& fileName) {
    m_handle = ::dlopen((fs::path(ORVELLA_BIN_DIR) / fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) return;
    m_pfnCall = reinterpret_cast<PFN_g_CallForwardProxyFunc>(::dlsym(m_handle, "g_CallForwardProxyFunc"));
    m_pfnDelete = reinterpret_cast<PFN_g_DeleteCharArrayOnDll>(::dlsym(m_handle, "g_DeleteCharArrayOnDll"));
    m_pfnInit = reinterpret_cast<PFN_g_InitFunc>(::dlsym(m_handle, "g_InitFunc"));
  }
  ~CLoadedLibrary() {
    if (m_handle) ::dlclose(m_handle);
  }
  CLoadedLibrary(const CLoadedLibrary&) = delete;
  CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;

  bool IsLoaded() const { return m_pfnCall && m_pfnDelete && m_pfnInit; }
  std::string Error() const { return m_handle ? "missing export" : ::dlerror(); }
  void Init(RavoEBackwardProxyFunc pfnCallback) {
    RavoEForwardProxyFunc pfnForward = nullptr;
    m_pfnInit(pfnCallback, &pfnForward);
  }
  // The reply of a command through g_CallForwardProxyFunc; empty for length 0.
  std::string Call(const std::string& command, const std::string& param) {
    char* reply = nullptr;
    const std::int64_t n = m_pfnCall(command.c_str(), param.data(), param.size(), &reply);
    if (n <= 0) return {};
    std::string text(reply, static_cast<std::size_t>(n));
    m_pfnDelete(reply);
    return text;
  }

 private:
  void* m_handle = nullptr;
  PFN_g_CallForwardProxyFunc m_pfnCall = nullptr;
  PFN_g_DeleteCharArrayOnDll m_pfnDelete = nullptr;
  PFN_g_InitFunc m_pfnInit = nullptr;
};

}  // namespace enginetest
