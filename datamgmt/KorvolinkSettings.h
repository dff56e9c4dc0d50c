// Registry settings of the data-management client: the keys, value names and defaults that the
// library reads. Per-user values come from HKEY_CURRENT_USER (64-bit view, opened for reading,
// creating subkeys and setting values), per-machine values from HKEY_LOCAL_MACHINE (read-only);
// a missing value or key gives the default here, a value of the wrong type makes CRegistry throw.
#pragma once
#include <cstdint>
#include <string>

namespace korvo {

// HKCU: the data roots, the shared addenda folder and the lookup wait.
inline constexpr const wchar_t* kGeneralKey = L"Software\\Halvex\\zrkd_v1.1\\General";
inline constexpr const wchar_t* kDataDirectory = L"strDataDirectory";  // primary root
inline constexpr const wchar_t* kDataDirectoryDefault = L"D:\\zrk_data";  // as a Windows install has it
inline constexpr const wchar_t* kDataDirectoryNumbered = L"strDataDirectory%d";  // 2, 3, ...
inline constexpr const wchar_t* kCtDataDirectoryOnServer = L"strCtDataDirectoryOnServer";
inline constexpr const wchar_t* kDataDirectory2 = L"strDataDirectory2";
inline constexpr const wchar_t* kWaitTimeForCacheUpdate = L"imsWaitTimeForCtTaskId2DirectoryCacheUpdate";
inline constexpr std::uint32_t kWaitTimeForCacheUpdateDefault = 100;  // milliseconds
// HKCU: where message identifiers in error texts are shown.
inline constexpr const wchar_t* kDebugKey = L"Software\\Halvex\\zrkd_v1.1\\Debug";

// HKCU: the size the cache keeps when it is written at shutdown.
inline constexpr const wchar_t* kCacheGeneralKey = L"Software\\Halvex\\CtTaskDirectoryCache\\General";
inline constexpr const wchar_t* kLimitSize = L"iLimitSize";
inline constexpr std::uint32_t kLimitSizeDefault = 30000;

// HKLM: the cache service's log channel.
inline constexpr const wchar_t* kCacheLogsKey = L"Software\\Halvex\\CtTaskDirectoryCache\\Logs";
inline constexpr const wchar_t* kCacheLogFilePath = L"strLogFilePath";
inline constexpr const wchar_t* kCacheLogDays = L"iDayLogMaintainPeriod";
inline constexpr std::uint32_t kCacheLogDaysDefault = 60;
inline constexpr const char* kCacheLogChannel = "CtTaskDirectoryCache";

// HKLM: the facade's log channel and the HTTP time-out.
inline constexpr const wchar_t* kClientLogsKey = L"Software\\Halvex\\KORVOClient\\Logs";
inline constexpr const wchar_t* kClientLogFilePath = L"strLogFilePath";
inline constexpr const wchar_t* kClientLogDays = L"dwDayKeep";
inline constexpr std::uint32_t kClientLogDaysDefault = 60;
inline constexpr const char* kClientLogChannel = "CKorvolink";
inline constexpr const wchar_t* kClientDebugKey = L"Software\\Halvex\\KORVOClient\\Debug";
inline constexpr const wchar_t* kTimeOut = L"isecTimeOut";
inline constexpr std::uint32_t kTimeOutDefault = 1;  // seconds

// Where a drive-letter default such as kDataDirectoryDefault lies here: the path without its drive,
// below $XDG_DATA_HOME/halvex ("D:\zrk_data" becomes "<data home>/halvex/zrk_data"), '/'
// separators. Empty when neither XDG_DATA_HOME nor HOME is set.
std::wstring LocalFolderOfDriveDefault(const std::wstring& strWindowsPath);

// The daily suffix of both log channels.
inline constexpr const wchar_t* kLogDateSuffix = L"_%Y%m%d";

}  // namespace korvo
