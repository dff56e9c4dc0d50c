// Process-wide settings and objects of the main viewer that its static initialisers used to build.
// Each is built on first use (not before main), read once and kept for the process's life: a change
// in the registry takes effect at the next start. Reads go through the native registry view, then
// the 32-bit view, then the default; a missing key or value is never reported.
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

namespace MFC {
class CCrypto;
}

struct CViewerStaticSettings {
  // HKCU SOFTWARE\Halvex\Orvella\Debug; four bytes of any type, non-zero is true.
  bool bAllowChangeRootFolder = false;
  // HKCU SOFTWARE\Halvex\Orvella\Settings; four bytes of any type.
  int iChangeContrastThreshold = 12;
  // HKLM then HKCU Settings, DWORD; 0 or less (signed) becomes 1.
  int iMaxCustomMenuItems = 15;
  // HKCU Settings, DWORD.
  DWORD iRotationThreshold = 1;
  // HKLM then HKCU Settings, text; negative becomes 0.
  double dCoincidenceThresholdModifier = 0.5;
  // HKLM SOFTWARE\Halvex\ImplantDB, environment variables expanded.
  std::wstring strCustomImplantDatabasePath;
  std::wstring strImplantDatabasePath;
  // HKLM then HKCU SOFTWARE\Halvex\Orvella\Annotations\ImplantOverlay.
  std::wstring strImplantTextboxFormat = L"L:%.2fmm\r\nD:%.2fmm";
  std::wstring strImplantTextboxFormat2 = L"L:%.2fmm\r\nD:%.2fx%.2fmm";

  // A fresh read of the registry.
  static CViewerStaticSettings Read();
  // The process's settings, read on the first call.
  static const CViewerStaticSettings& Get();
};

// The application-wide data cipher, keyed on first use with the data pass phrase setting
// (app::GetDataPassPhrase). The user-interface thread builds it; later calls may come from any
// thread.
MFC::CCrypto& GetAppDataCipher();

// Reads four bytes of a value whatever its type: the native view, then the 32-bit view; data not
// exactly four bytes long counts as missing there. False when neither view has such a value.
bool ReadExactFourBytes(plat::HKEY hRoot, const std::wstring& strKey, const std::wstring& strName,
                        DWORD& dwValue);
