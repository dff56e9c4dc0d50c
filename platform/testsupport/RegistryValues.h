// Registry helpers for tests: a fresh store for one test, and values written through the store.
#pragma once
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace orvtest {

// HALVEX_REGISTRY_DIR points into a new empty folder until the object ends.
class ScopedRegistry {
 public:
  ScopedRegistry() {
    if (const char* old = ::getenv("HALVEX_REGISTRY_DIR")) m_old = old;
    ::setenv("HALVEX_REGISTRY_DIR", MakeTempDir("registry").c_str(), 1);
  }
  ~ScopedRegistry() {
    if (m_old)
      ::setenv("HALVEX_REGISTRY_DIR", m_old->c_str(), 1);
    else
      ::unsetenv("HALVEX_REGISTRY_DIR");
  }
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

 private:
  std::optional<std::string> m_old;
};

inline void SetRegistryValue(plat::HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                             const std::string& bytes) {
  plat::HKEY h = nullptr;
  plat::RegCreateKeyExW(root, key.c_str(), 0, plat::KEY_ALL_ACCESS, &h, nullptr);
  plat::RegSetValueExW(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size()));
  plat::RegCloseKey(h);
}

inline void SetRegistryDword(plat::HKEY root, const std::wstring& key, const std::wstring& name, DWORD value) {
  SetRegistryValue(root, key, name, plat::REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
}

// A REG_SZ value: UTF-16LE with its terminating NUL.
inline void SetRegistryString(plat::HKEY root, const std::wstring& key, const std::wstring& name,
                              const std::wstring& text) {
  SetRegistryValue(root, key, name, plat::REG_SZ, plat::ToUtf16LEBytes(text, true));
}

}  // namespace orvtest
