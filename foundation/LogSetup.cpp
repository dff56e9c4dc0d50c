/*
 * Connects a program's registry settings to the log writer and then to the purge of old log files.
 */
#include "foundation/LogSetup.h"

#include "foundation/LogHousekeeping.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/registry/WinReg.h"

int RegisterLogFromRegistry(const std::wstring& subKey, const std::string& channelName) {
  const CRegistryEx key(HKEY_LOCAL_MACHINE, subKey, 0);
  int channel = -1;
  const std::wstring path = plat::ExpandEnvironmentStrings(key.ReadString(L"strSystemLogPath", L""));
  if (!path.empty()) {
    CreateParentFolder(path);
    channel = CSmartLog_::GetiLogFileAccessKey(path, channelName, L"_%Y%m%d", false, false, false);
  }
  // Also runs with channel -1, where PurgeOldLogs returns at once, so no separate test is needed
  // here.
  PurgeOldLogs(channel, key.ReadInt(L"iLogDays", 60));
  return channel;
}
