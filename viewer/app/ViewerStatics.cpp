/*
 * Reads the viewer's registry settings into one structure and holds the process's shared copy of
 * it and of the data cipher. Read starts from the structure's built-in defaults and replaces what
 * the registry supplies; where it consults both roots itself, the user's value wins over the
 * machine's. Get and GetAppDataCipher build their object on the first call and return the same one
 * afterwards.
 */
#include "viewer/app/ViewerStatics.h"

#include <memory>
#include <mutex>

#include "crypto/Crypto.h"
#include "foundation/Registry/RegistryEx.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/app/RegistryPathExpanded.h"
#include "viewer/panels/controls/CustomMenu.h"

using namespace plat;

namespace {

constexpr const wchar_t* kDebugKey = L"SOFTWARE\\Halvex\\Orvella\\Debug";
constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
constexpr const wchar_t* kImplantDbKey = L"SOFTWARE\\Halvex\\ImplantDB";

}  // namespace

bool ReadExactFourBytes(HKEY hRoot, const std::wstring& strKey, const std::wstring& strName, DWORD& dwValue) {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(hRoot, strKey.c_str(), 0, KEY_READ | view, &hKey) != ERROR_SUCCESS) continue;
    BYTE data[4] = {};
    DWORD cbData = sizeof data;
    // The type is not asked for, so any is accepted. A value longer than four bytes fails the call
    // and a shorter one fails the size test below; either way the next view is tried.
    const LONG result = RegQueryValueExW(hKey, strName.c_str(), nullptr, nullptr, data, &cbData);
    RegCloseKey(hKey);
    if (result == ERROR_SUCCESS && cbData == sizeof data) {
      // Lowest byte first: 0C 00 00 00 gives 12. dwValue is written only here, so a failed read
      // leaves it alone.
      dwValue = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
      return true;
    }
  }
  return false;
}

CViewerStaticSettings CViewerStaticSettings::Read() {
  CViewerStaticSettings s;
  DWORD dwValue = 0;
  if (ReadExactFourBytes(HKEY_CURRENT_USER, kDebugKey, L"bAllowChangeRootFolder", dwValue))
    s.bAllowChangeRootFolder = dwValue != 0;
  if (ReadExactFourBytes(HKEY_CURRENT_USER, kSettingsKey, L"iChangeContrastThreshold", dwValue) ||
      ReadExactFourBytes(HKEY_LOCAL_MACHINE, kSettingsKey, L"iChangeContrastThreshold", dwValue))
    s.iChangeContrastThreshold = static_cast<int>(dwValue);

  const CRegistryEx machineSettings(HKEY_LOCAL_MACHINE, kSettingsKey);
  const CRegistryEx userSettings(HKEY_CURRENT_USER, kSettingsKey);
  s.iMaxCustomMenuItems = ReadMaxCustomMenuItems();
  s.iRotationThreshold = userSettings.ReadDWord(L"iRotationThreshold", s.iRotationThreshold);
  // The machine's value is the default for the user's: 0.8 for the machine and none for the user
  // gives 0.8. A user value of -0.2 wins and is then raised to 0.
  const double dModifier = userSettings.GetDouble(
      L"dCoincidenceThresholdModifier",
      machineSettings.GetDouble(L"dCoincidenceThresholdModifier", s.dCoincidenceThresholdModifier));
  s.dCoincidenceThresholdModifier = dModifier < 0.0 ? 0.0 : dModifier;

  const CRegistryEx implantDb(HKEY_LOCAL_MACHINE, kImplantDbKey);
  s.strCustomImplantDatabasePath = ReadRegistryPathExpanded(implantDb, L"strCustomImplantDatabasePath", L"");
  s.strImplantDatabasePath = ReadRegistryPathExpanded(implantDb, L"strImplantDatabasePath", L"");

  const CRegistryEx machineOverlay(HKEY_LOCAL_MACHINE, kImplantOverlayKey);
  const CRegistryEx userOverlay(HKEY_CURRENT_USER, kImplantOverlayKey);
  // Each name is paired with its field, which still holds the built-in format and so is the last
  // fallback.
  for (auto [name, field] : {std::pair{L"strImplantTextboxFormat", &s.strImplantTextboxFormat},
                             std::pair{L"strImplantTextboxFormat2", &s.strImplantTextboxFormat2}})
    *field = userOverlay.ReadString(name, machineOverlay.ReadString(name, *field));
  return s;
}

const CViewerStaticSettings& CViewerStaticSettings::Get() {
  static const CViewerStaticSettings settings = Read();
  return settings;
}

MFC::CCrypto& GetAppDataCipher() {
  static MFC::CCrypto cipher(app::GetDataPassPhrase().c_str());
  return cipher;
}
