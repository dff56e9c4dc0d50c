/*
 * Registers the two log channels with the paths and keeping periods found in the per-machine
 * registry, then purges their old files. Each opener reads its path, sees to the folder, gets a
 * channel number from CSmartLog_ and hands that number to PurgeOldLogs, so registration has to
 * come before the purge. The read helpers turn a value of the wrong type into the default.
 */
#include "datamgmt/KorvolinkLogs.h"

#include "datamgmt/KorvolinkSettings.h"
#include "foundation/LogHousekeeping.h"
#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"

namespace korvo {
namespace {

// Per-machine values: read-only key, a wrong type counts as missing.
std::wstring ReadMachineString(const wchar_t* key, const wchar_t* name) {
  try {
    return CRegistry(HKEY_LOCAL_MACHINE, key, 2, 2).ReadString(std::wstring(name), std::wstring());
  } catch (const std::string&) {
    return std::wstring();
  }
}

DWORD ReadMachineDword(const wchar_t* key, const wchar_t* name, DWORD dwDefault) {
  try {
    return CRegistry(HKEY_LOCAL_MACHINE, key, 2, 2).ReadDword(std::wstring(name), dwDefault);
  } catch (const std::string&) {
    return dwDefault;
  }
}

}  // namespace

int OpenCacheServiceLogChannel() {
  const std::wstring strPath = ReadMachineString(kCacheLogsKey, kCacheLogFilePath);
  if (!strPath.empty()) {
    const std::wstring strFolder = plat::FolderOf(strPath);
    // A bare file name has no folder part, so there is nothing to create for it.
    if (!strFolder.empty() && !plat::IsDirectory(strFolder)) plat::EnsureFolderOfPath(strPath);
  }
  const int iChannel =
      CSmartLog_::GetiLogFileAccessKey(strPath, kCacheLogChannel, kLogDateSuffix, false, false, false);
  PurgeOldLogs(iChannel, static_cast<int>(ReadMachineDword(kCacheLogsKey, kCacheLogDays, kCacheLogDaysDefault)));
  return iChannel;
}

std::wstring ApplicationNameOrDefault(const std::wstring& strApplicationName) {
  return strApplicationName.empty() ? std::wstring(L"MISC") : strApplicationName;
}

int OpenFacadeLogChannel(const std::wstring& strApplicationName) {
  const std::wstring strPath = ReadMachineString(kClientLogsKey, kClientLogFilePath);
  if (strPath.empty()) return -1;
  // Puts the application name between folder and file name: "/var/log/k.log" with the application
  // "Viewer" becomes "/var/log/Viewer/k.log", so differently named applications write to different
  // files.
  const std::wstring strChannelPath =
      plat::JoinPath(plat::JoinPath(plat::FolderOf(strPath), ApplicationNameOrDefault(strApplicationName)),
                     plat::FileNameOf(strPath));
  plat::EnsureFolderOfPath(strChannelPath);
  const int iChannel =
      CSmartLog_::GetiLogFileAccessKey(strChannelPath, kClientLogChannel, kLogDateSuffix, false, false, false);
  PurgeOldLogs(iChannel, static_cast<int>(ReadMachineDword(kClientLogsKey, kClientLogDays, kClientLogDaysDefault)));
  return iChannel;
}

}  // namespace korvo
