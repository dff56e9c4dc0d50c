// CWindowsVersion: the operating-system version, read once into storage shared by every instance,
// classified into a version code and name, and a few tests on it. Initialize reads the system's
// record (plat::GetVersionExW); the overload taking a record classifies that record instead. A
// failed read leaves the record zeroed and the flag clear: code 0, every test false. Not
// synchronised: initialise on one thread (the static initialiser does so at start-up).
#pragma once
#include <string>

#include "platform/system/SystemInfo.h"

namespace pellar {

class CWindowsVersion {
 public:
  enum : int {
    kUnknown = 0,
    kWindows95 = 1,
    kWindows95SP1 = 2,
    kWindows95OSR2 = 3,
    kWindows98 = 4,
    kWindows98SP1 = 5,
    kWindows98SE = 6,
    kWindowsME = 7,
    kWindowsNT351 = 101,
    kWindowsNT4 = 102,
    kWindows2000 = 103,
    kWindowsXP = 104,
    kWindowsServer2003 = 105,
    kWindowsCE = 201,
  };

  CWindowsVersion();

  static void Initialize();
  static void Initialize(const plat::OSVERSIONINFOEXW& info);
  static bool IsInitialized() { return s_bInitialized != 0; }
  static const plat::OSVERSIONINFOEXW& GetInfo() { return s_info; }

  static int GetVersionCode();
  static std::wstring GetVersionName();
  static int GetServicePackNumber();
  static bool IsWindows2000OrLater();
  static bool IsXPOrLater();
  static bool IsServer2003();
  static bool IsXP();
  static bool IsXPHome();
  static bool IsXPProfessional();
  static bool IsXPServicePack2();

 private:
  static BOOL s_bInitialized;
  static plat::OSVERSIONINFOEXW s_info;
};

}  // namespace pellar
