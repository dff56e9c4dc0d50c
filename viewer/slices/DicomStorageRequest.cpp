/*
 * Keeps the folder for DICOM exports in one per-user registry value, saved as passed and expanded
 * only when it is read.
 */
#include "viewer/slices/DicomStorageRequest.h"

#include "foundation/Registry/RegistryEx.h"
#include "platform/registry/WinReg.h"

namespace {
constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
}  // namespace

std::wstring ReadDicomExportFolder() {
  const std::wstring folder = CRegistryEx(HKEY_CURRENT_USER, kSettingsKey).ReadString(L"strDICOMExportFolder", L"");
  // A missing or empty value comes back empty, without any expansion.
  return folder.empty() ? folder : plat::ExpandEnvironmentStrings(folder);
}

void SaveDicomExportFolder(const std::wstring& strFolder) {
  CRegistryEx(HKEY_CURRENT_USER, kSettingsKey, 1).WriteStringValue(L"strDICOMExportFolder", strFolder);
}
