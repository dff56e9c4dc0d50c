// Helpers of the frame's tests: outside commands, the test scripts, registry values, and the
// shared libraries loaded with dlopen and driven through their three exports.
#pragma once
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/frame/RavoEExports.h"

namespace frametest {

namespace fs = std::filesystem;

using orvtest::HavePythonModules;
using orvtest::Quote;
using orvtest::ReadFile;
using orvtest::RunCommand;
using orvtest::Script;

inline fs::path BinFile(const std::string& name) { return fs::path(ORVELLA_BIN_DIR) / name; }

// Registry values written through the registry layer (the store named by HALVEX_REGISTRY_DIR).
inline constexpr auto& SetValue = orvtest::SetRegistryValue;
inline constexpr auto& SetDword = orvtest::SetRegistryDword;
inline constexpr auto& SetString = orvtest::SetRegistryString;

// A library loaded by path with dlopen and driven only through its three exports.
class CLoadedLibrary {
 public:
  explicit CLoadedLibrary(const fs::path& path) {
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) return;
    m_init = reinterpret_cast<PFN_g_InitFunc>(::dlsym(m_handle, "g_InitFunc"));
    m_call = reinterpret_cast<PFN_g_CallForwardProxyFunc>(::dlsym(m_handle, "g_CallForwardProxyFunc"));
    m_delete = reinterpret_cast<PFN_g_DeleteCharArrayOnDll>(::dlsym(m_handle, "g_DeleteCharArrayOnDll"));
  }
  ~CLoadedLibrary() { Unload(); }
  CLoadedLibrary(const CLoadedLibrary&) = delete;
  CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;

  bool IsLoaded() const { return m_handle && m_init && m_call && m_delete; }
  std::string Error() const { return m_handle ? "missing export" : ::dlerror(); }

  void Unload() {
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
  }

  RavoEForwardProxyFunc Init(RavoEBackwardProxyFunc callback) {
    RavoEForwardProxyFunc forward = nullptr;
    m_init(callback, &forward);
    return forward;
  }

  // One call of g_CallForwardProxyFunc; the reply array (if any) is copied out and freed by the
  // library. *pUntouched tells whether the reply pointer kept its preset.
  std::int64_t Call(const std::string& command, const std::string& param, std::string* reply = nullptr,
                    bool* pUntouched = nullptr) {
    char sentinel = 0;
    char* array = &sentinel;
    const std::int64_t n = m_call(command.c_str(), param.data(), param.size(), &array);
    if (pUntouched) *pUntouched = array == &sentinel;
    if (array != &sentinel) {
      if (reply) reply->assign(array, n > 0 ? static_cast<std::size_t>(n) : 0);
      m_delete(array);
    } else if (reply) {
      reply->clear();
    }
    return n;
  }

  // The reply text of one command; empty for length 0.
  std::string Reply(const std::string& command, const std::string& param) {
    std::string reply;
    Call(command, param, &reply);
    return reply;
  }

  PFN_g_InitFunc m_init = nullptr;
  PFN_g_CallForwardProxyFunc m_call = nullptr;
  PFN_g_DeleteCharArrayOnDll m_delete = nullptr;

 private:
  void* m_handle = nullptr;
};

using CFreshRegistry = orvtest::ScopedRegistry;

// The dated log file of a base path ("RavoE.log" -> "RavoE_yyyymmdd.log").
inline fs::path DatedLog(const fs::path& base) {
  char day[16];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  std::strftime(day, sizeof day, "_%Y%m%d", &tm);
  return base.parent_path() / (base.stem().string() + day + base.extension().string());
}

using orvtest::InChild;

}  // namespace frametest
