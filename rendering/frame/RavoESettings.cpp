/*
 * Reads registry settings so that a bad value costs only a report and falls back to its default.
 * Typed readers open the key and fetch the value inside ReadOrDefault, which turns a thrown text
 * or standard exception into a report. Reports go to the log channel once one is set; until then
 * they collect in a list that FlushRavoESettingErrors empties. The debug folder functions build on
 * the string reader.
 */
#include "rendering/frame/RavoESettings.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "rendering/frame/LibraryUtil.h"

namespace {

// Guards g_vecHeld only; the channel is atomic and is read without the lock.
std::mutex g_lockHeld;
std::vector<std::string> g_vecHeld;
std::atomic<int> g_iChannel{-1};

void WriteReport(int iChannel, const std::string& strText) {
  CSmartLog_ log(iChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.PrintfToWide("Rs7e| Setting ignored: %s", strText.c_str());
}

// Runs the read; a thrown text or exception is reported and the default used.
template <class T, class Read>
T ReadOrDefault(const std::wstring& strSubKey, const std::string& strName, const T& tDefault, Read read) {
  std::string why;
  try {
    return read();
  } catch (const std::string& text) {
    why = text;
  } catch (const std::exception& e) {
    why = e.what();
  }
  ReportRavoESettingError(WString2String(strSubKey) + "\\" + strName + ": " + why + " The default is used.");
  return tDefault;
}

}  // namespace

DWORD ReadRavoESettingDword(HKEY hRoot, const std::wstring& strSubKey, const std::string& strName,
                            DWORD dwDefault, int iMode) {
  // The key is opened inside the callable, so a failure to open it is handled like a failure to
  // read the value.
  return ReadOrDefault(strSubKey, strName, dwDefault, [&] {
    const CRegistry key(hRoot, strSubKey, iMode);
    return key.ReadDword(strName, dwDefault);
  });
}

std::wstring ReadRavoESettingString(HKEY hRoot, const std::wstring& strSubKey, const std::string& strName,
                                    const std::wstring& strDefault, int iMode) {
  return ReadOrDefault(strSubKey, strName, strDefault, [&] {
    const CRegistry key(hRoot, strSubKey, iMode);
    return key.ReadString(String2WString(strName), strDefault);
  });
}

double ReadRavoESettingDouble(HKEY hRoot, const std::wstring& strSubKey, const std::string& strName, double dDefault) {
  // Seventeen significant digits bring a double back unchanged, so the default survives the trip
  // through text: 0.1 becomes "0.10000000000000001" and parses to the same number.
  const std::string strDefault = plat::FormatDouble("%.17g", dDefault);
  return plat::ParseDouble(ReadRavoESettingString(hRoot, strSubKey, strName, std::wstring(strDefault.begin(), strDefault.end())));
}

void ReportRavoESettingError(const std::string& strText) {
  const int channel = g_iChannel.load();
  if (channel >= 0) {
    WriteReport(channel, strText);
    return;
  }
  std::lock_guard<std::mutex> lock(g_lockHeld);
  g_vecHeld.push_back(strText);
}

void FlushRavoESettingErrors(int iChannel) {
  // The list is swapped out under the lock and written after it is released, so threads reporting
  // meanwhile do not wait for the log.
  std::vector<std::string> held;
  {
    std::lock_guard<std::mutex> lock(g_lockHeld);
    held.swap(g_vecHeld);
  }
  if (iChannel < 0) return;
  for (const std::string& text : held) WriteReport(iChannel, text);
}

void SetRavoESettingLogChannel(int iChannel) { g_iChannel = iChannel; }

std::wstring GetRavoEDebugFolder() {
  std::wstring folder = ReadRavoESettingString(HKEY_CURRENT_USER, kRavoEDebugKey, "strDebugFolder", L"");
  if (!folder.empty()) folder = ExpandSpecialFolderPath(folder);
  // Tested after the expansion, so a missing setting and one that expands to nothing both lead to
  // the temporary folder.
  if (folder.empty()) return plat::GetTempPath();
  return plat::WithTrailingSeparator(folder);
}

std::wstring GetRavoEDebugFilePath(const std::wstring& strFileName) {
  return plat::JoinPath(GetRavoEDebugFolder(), strFileName);
}
