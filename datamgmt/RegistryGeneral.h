// The per-user general settings of the CT device family: where the CT data roots lie. Each object
// opens its key for one read and closes it when destroyed, so every read sees the current registry.
// The constructor throws the narrow text "Can't find registry key : <key path>" when the key cannot
// be opened; reads of a value of the wrong type throw CRegistry's text exceptions. Not for use by
// several threads at once (one object per read).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Registry/Registry.h"

// Opens a key path below the root key kRootKey (the value of a predefined key, for example
// HKEY_CURRENT_USER's 0x80000001) with read, create-subkey and set-value access, 64-bit view.
template <std::uintptr_t kRootKey>
class CRegistryGeneral_ : public CRegistry {
 public:
  explicit CRegistryGeneral_(const std::wstring& strKeyPath);
  ~CRegistryGeneral_() override = default;

  // The value strDataDirectory; when missing, the local folder of "D:\zrk_data"
  // ($XDG_DATA_HOME/halvex/zrk_data); empty (and logged) when stored empty.
  std::wstring GetstrFullPathCtDataRootDirectory() const;
  // strDataDirectory2, strDataDirectory3, ... in that order, up to the first missing or empty one.
  std::vector<std::wstring> GetvectstrCtTaskSecondaryRootDirectories() const;
  // The primary root (always present, also when empty), then the secondary roots.
  virtual std::vector<std::wstring> GetvectstrAllCtTaskRootDirectories() const;
};

inline constexpr std::uintptr_t kHkeyCurrentUserValue = 0x80000001u;
extern template class CRegistryGeneral_<kHkeyCurrentUserValue>;

// HKCU "Software\Halvex\zrkd_v1.1\General".
class CRegistryGeneral_ZRKD : public CRegistryGeneral_<kHkeyCurrentUserValue> {
 public:
  CRegistryGeneral_ZRKD();
};

// What the root-directory lister creates: the same roots.
class CRegistryGeneral_ZRKDForCT : public CRegistryGeneral_ZRKD {
 public:
  std::vector<std::wstring> GetvectstrAllCtTaskRootDirectories() const override;
};
