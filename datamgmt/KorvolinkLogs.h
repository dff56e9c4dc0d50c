// The two log channels of the data-management client, each registered once by its exported
// constructor with the daily suffix "_%Y%m%d", and its old files purged. Nothing here throws:
// a per-machine value of the wrong type counts as missing.
#pragma once
#include <string>

namespace korvo {

// The cache service's channel "CtTaskDirectoryCache": HKLM ...\CtTaskDirectoryCache\Logs
// strLogFilePath (its folder created when missing), registered also when the path is empty (then
// -1); files older than iDayLogMaintainPeriod days (default 60) are deleted. Returns the channel.
int OpenCacheServiceLogChannel();

// The facade's channel "CKorvolink": the file name of HKLM ...\KORVOClient\Logs strLogFilePath
// in a subfolder named after the application name (empty becomes "MISC") of that path's folder,
// created when missing; files older than dwDayKeep days (default 60) are deleted. An empty
// strLogFilePath registers nothing and returns -1.
int OpenFacadeLogChannel(const std::wstring& strApplicationName);

// "MISC" for an empty application name, else the name.
std::wstring ApplicationNameOrDefault(const std::wstring& strApplicationName);

}  // namespace korvo
