// Log set-up of a program at start: the log folder and the days to keep come from the program's
// registry key under HKEY_LOCAL_MACHINE.
#pragma once
#include <string>

// Reads "strSystemLogPath" (environment variables expanded) from the key, creates its folder,
// registers it as a log channel with the daily suffix "_%Y%m%d", then deletes the channel's files
// older than "iLogDays" days (default 60). Returns the channel index; -1 when no path is set or the
// folder cannot be made (logging stays off).
int RegisterLogFromRegistry(const std::wstring& subKey, const std::string& channelName);

// The main viewer's log key and channel name.
constexpr const wchar_t* kOrvellaLogKey = L"SOFTWARE\\Halvex\\Orvella\\Logs";
constexpr const char* kOrvellaLogChannel = "Orvella";
