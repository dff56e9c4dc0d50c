// Settings of the rendering library under Software\Halvex\RavoE: typed reads that never throw,
// and the folder for debug and diagnostic files.
//
// Start-up must not fail on a damaged setting: a value of the wrong type is reported (held until
// the library's log is open, then written there) and read as its default.
#pragma once
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

using plat::HKEY;

inline constexpr const wchar_t* kRavoELogsKey = L"Software\\Halvex\\RavoE\\Logs";
inline constexpr const wchar_t* kRavoEDebugKey = L"Software\\Halvex\\RavoE\\Debug";
inline constexpr const wchar_t* kRavoELutKey = L"Software\\Halvex\\RavoE\\LUT";

// Reads through CRegistry with the key opened read-only (mode 2) in the native view, unless a
// mode is given (0 read and write).
DWORD ReadRavoESettingDword(HKEY hRoot, const std::wstring& strSubKey, const std::string& strName,
                            DWORD dwDefault, int iMode = 2);
std::wstring ReadRavoESettingString(HKEY hRoot, const std::wstring& strSubKey, const std::string& strName,
                                    const std::wstring& strDefault, int iMode = 2);
// A text value read as a number in the C locale: dDefault when absent, 0 for a text that is none.
double ReadRavoESettingDouble(HKEY hRoot, const std::wstring& strSubKey, const std::string& strName, double dDefault);

// Reports a setting that could not be read: written to the library's log when it is open,
// otherwise held for FlushRavoESettingErrors.
void ReportRavoESettingError(const std::string& strText);
// Writes the held reports to the channel (dropped when it is -1) and forgets them.
void FlushRavoESettingErrors(int iChannel);
// The channel that reports go to directly (-1: hold them).
void SetRavoESettingLogChannel(int iChannel);

// Folder for the debug and diagnostic files that the library writes: "strDebugFolder" under the
// Debug key (special folders and environment variables expanded), by default the temporary
// folder. Ends with a separator.
std::wstring GetRavoEDebugFolder();
// A file in that folder.
std::wstring GetRavoEDebugFilePath(const std::wstring& strFileName);
