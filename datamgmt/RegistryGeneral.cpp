/*
 * Reads the data-root folders from one registry key and returns them as an ordered list. The
 * constructor opens the key through CRegistry or throws, so the read methods work on an open key.
 * The combined list takes the primary root first and then the numbered ones, and every call reads
 * the values again because nothing is kept between calls.
 */
#include "datamgmt/RegistryGeneral.h"

#include "datamgmt/KorvolinkSettings.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "foundation/ui/MessageBoxWithId.h"
#include "platform/text/Text.h"

namespace {

HKEY PredefinedRoot(std::uintptr_t value) { return plat::PredefinedRegKey(value); }

}  // namespace

template <std::uintptr_t kRootKey>
CRegistryGeneral_<kRootKey>::CRegistryGeneral_(const std::wstring& strKeyPath)
    : CRegistry(PredefinedRoot(kRootKey), strKeyPath, 0, 2) {
  // The thrown object is a std::string, so a handler for std::exception does not catch it.
  if (!IsOpen()) throw std::string("Can't find registry key : ") + plat::WideToCodePage(strKeyPath);
}

template <std::uintptr_t kRootKey>
std::wstring CRegistryGeneral_<kRootKey>::GetstrFullPathCtDataRootDirectory() const {
  CSmartLog_ log(0, L"Kg01| CRegistryGeneral_::GetstrFullPathCtDataRootDirectory()");
  const std::wstring strRoot = ReadString(std::wstring(korvo::kDataDirectory),
                                          korvo::LocalFolderOfDriveDefault(korvo::kDataDirectoryDefault));
  if (strRoot.empty()) {
    CMessageBoxData data;
    data.m_strText = L"CRegistryGeneral_ : strDataDirectory is empty!";
    FormatMessageWithId(data, kMessageLogOnly, "KdHl", data.m_strText, 0, 0);
  }
  log.LogFormatLineW(L"Kg02| strDataDirectory = %ls", strRoot.c_str());
  return strRoot;
}

template <std::uintptr_t kRootKey>
std::vector<std::wstring> CRegistryGeneral_<kRootKey>::GetvectstrCtTaskSecondaryRootDirectories() const {
  CSmartLog_ log(0, L"Kg03| CRegistryGeneral_::GetvectstrCtTaskSecondaryRootDirectories()");
  std::vector<std::wstring> roots;
  for (int n = 2;; ++n) {
    const std::wstring strName = FormatWString(korvo::kDataDirectoryNumbered, n);
    std::wstring strRoot = ReadString(strName, std::wstring());
    // A gap in the numbering ends the list: with values 2, 3 and 5 stored, n = 4 reads empty and 5
    // is never read.
    if (strRoot.empty()) break;
    log.LogFormatLineW(L"Kg04| strDataDirectory%d = %ls", n, strRoot.c_str());
    roots.push_back(std::move(strRoot));
  }
  return roots;
}

template <std::uintptr_t kRootKey>
std::vector<std::wstring> CRegistryGeneral_<kRootKey>::GetvectstrAllCtTaskRootDirectories() const {
  std::vector<std::wstring> roots{GetstrFullPathCtDataRootDirectory()};
  for (auto& root : GetvectstrCtTaskSecondaryRootDirectories()) roots.push_back(std::move(root));
  return roots;
}

// The member templates are defined only in this source file, so another root key needs its own
// instantiation here to link.
template class CRegistryGeneral_<kHkeyCurrentUserValue>;

CRegistryGeneral_ZRKD::CRegistryGeneral_ZRKD() : CRegistryGeneral_(korvo::kGeneralKey) {}

std::vector<std::wstring> CRegistryGeneral_ZRKDForCT::GetvectstrAllCtTaskRootDirectories() const {
  // The qualified name bypasses virtual dispatch; an unqualified call would recurse into this
  // override.
  return CRegistryGeneral_ZRKD::GetvectstrAllCtTaskRootDirectories();
}
