/*
 * Keeps one system version record for the whole program and answers questions about it. The
 * start-up instance runs Initialize before main in the usual case, and the static queries then
 * read the record without checking whether it was filled. GetVersionCode recognises a fixed list
 * of versions, while the "OrLater" tests compare the numbers directly, so the two can disagree on
 * newer systems.
 */
#include "packageviewer/model/WindowsVersion.h"

#include <cstring>

namespace pellar {

// Defined ahead of g_startupVersion, so that both members hold their zero values before its
// constructor fills them.
BOOL CWindowsVersion::s_bInitialized = FALSE;
plat::OSVERSIONINFOEXW CWindowsVersion::s_info{};

namespace {

// Fills the shared record at start-up.
const CWindowsVersion g_startupVersion;

}  // namespace

// While the flag is clear, each new instance tries the read again.
CWindowsVersion::CWindowsVersion() {
  if (!s_bInitialized) Initialize();
}

void CWindowsVersion::Initialize() {
  s_info = {};
  plat::OSVERSIONINFOW basic{};
  basic.dwOSVersionInfoSize = sizeof(basic);
  if (!plat::GetVersionExW(&basic)) return;
  s_bInitialized = TRUE;
  // The basic size marks a record without the extended fields; suite mask and product type then
  // stay 0, as s_info was cleared above.
  s_info.dwOSVersionInfoSize = sizeof(basic);
  s_info.dwMajorVersion = basic.dwMajorVersion;
  s_info.dwMinorVersion = basic.dwMinorVersion;
  s_info.dwBuildNumber = basic.dwBuildNumber;
  s_info.dwPlatformId = basic.dwPlatformId;
  std::memcpy(s_info.szCSDVersion, basic.szCSDVersion, sizeof(basic.szCSDVersion));
  if (basic.dwPlatformId == plat::VER_PLATFORM_WIN32_NT && basic.dwMajorVersion > 4) {
    // Service pack, suite and product type come with the extended record only.
    plat::OSVERSIONINFOEXW extended{};
    extended.dwOSVersionInfoSize = sizeof(extended);
    // Read into a local record, so a failure here keeps the basic values already stored.
    if (plat::GetVersionExW(&extended)) s_info = extended;
  }
}

// Sets the flag as well, so instances constructed later do not replace the given record with the
// system's.
void CWindowsVersion::Initialize(const plat::OSVERSIONINFOEXW& info) {
  s_info = info;
  s_bInitialized = TRUE;
}

int CWindowsVersion::GetVersionCode() {
  const DWORD major = s_info.dwMajorVersion, minor = s_info.dwMinorVersion;
  // Windows 95, 98 and ME put the version in the high word of the build number: 0x040A08AE masks
  // to 2222, which with minor version 10 is Windows 98 SE.
  const DWORD build = s_info.dwBuildNumber & 0xFFFF;
  switch (s_info.dwPlatformId) {
    case plat::VER_PLATFORM_WIN32_WINDOWS:
      if (major != 4) return kUnknown;
      if (minor < 10) {
        if (build == 950) return kWindows95;
        if (build >= 951 && build <= 1080) return kWindows95SP1;
        if (build >= 1081) return kWindows95OSR2;
        return kUnknown;
      }
      if (minor == 10) {
        if (build == 1998) return kWindows98;
        if (build >= 1999 && build <= 2182) return kWindows98SP1;
        if (build >= 2183) return kWindows98SE;
        return kUnknown;
      }
      return minor == 90 ? kWindowsME : kUnknown;
    // Only exact version pairs match here. Version 6.1 gives kUnknown, although
    // IsWindows2000OrLater and IsXPOrLater are true for it.
    case plat::VER_PLATFORM_WIN32_NT:
      if (major == 3 && minor == 51) return kWindowsNT351;
      if (major == 4 && minor == 0) return kWindowsNT4;
      if (major == 5 && minor == 0) return kWindows2000;
      if (major == 5 && minor == 1) return kWindowsXP;
      if (major == 5 && minor == 2) return kWindowsServer2003;
      return kUnknown;
    case plat::VER_PLATFORM_WIN32_CE:
      return kWindowsCE;
    default:
      return kUnknown;
  }
}

std::wstring CWindowsVersion::GetVersionName() {
  std::wstring name = L"unknown Windows version";
  switch (GetVersionCode()) {
    case kWindows95: name = L"Windows 95"; break;
    case kWindows95SP1: name = L"Windows 95 SP1"; break;
    case kWindows95OSR2: name = L"Windows 95 OSR2"; break;
    case kWindows98: name = L"Windows 98"; break;
    case kWindows98SP1: name = L"Windows 98 SP1"; break;
    case kWindows98SE: name = L"Windows 98 SE"; break;
    case kWindowsME: name = L"Windows ME"; break;
    case kWindowsNT351: name = L"Windows NT 3.51"; break;
    case kWindowsNT4: name = L"Windows NT 4"; break;
    case kWindows2000: name = L"Windows 2000"; break;
    case kWindowsXP: name = L"Windows XP"; break;
    case kWindowsServer2003: name = L"Windows Server 2003"; break;
    case kWindowsCE: name = L"Windows CE"; break;
    default: break;
  }
  return name;
}

// Takes the first run of digits in the service pack text: "Service Pack 2" gives 2, and text
// without digits gives 0. The bound of 128 ends the scan even without a terminating zero.
int CWindowsVersion::GetServicePackNumber() {
  const wchar_t* text = s_info.szCSDVersion;
  for (int i = 0; i < 128 && text[i] != 0; ++i) {
    if (text[i] < L'0' || text[i] > L'9') continue;
    // The digits from here, as _wtoi reads them (no sign can precede a digit found this way).
    long long value = 0;
    // Stops once value passes the int maximum, so the next multiplication cannot overflow long
    // long; the result is then capped.
    for (int j = i; j < 128 && text[j] >= L'0' && text[j] <= L'9' && value <= 0x7FFFFFFF; ++j)
      value = value * 10 + (text[j] - L'0');
    return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value);
  }
  return 0;
}

bool CWindowsVersion::IsWindows2000OrLater() {
  return s_info.dwPlatformId == plat::VER_PLATFORM_WIN32_NT && s_info.dwMajorVersion > 4;
}

bool CWindowsVersion::IsXPOrLater() {
  // Version 5.0 is Windows 2000 and is left out; 5.1, 5.2 and 6.0 upwards pass.
  return s_info.dwPlatformId == plat::VER_PLATFORM_WIN32_NT &&
         ((s_info.dwMajorVersion == 5 && s_info.dwMinorVersion != 0) || s_info.dwMajorVersion > 5);
}

bool CWindowsVersion::IsServer2003() {
  return s_info.dwPlatformId == plat::VER_PLATFORM_WIN32_NT && s_info.dwMajorVersion == 5 &&
         s_info.dwMinorVersion == 2;
}

bool CWindowsVersion::IsXP() { return GetVersionCode() == kWindowsXP; }

bool CWindowsVersion::IsXPHome() { return IsXP() && (s_info.wSuiteMask & plat::VER_SUITE_PERSONAL) != 0; }

bool CWindowsVersion::IsXPProfessional() {
  return IsXP() && s_info.wProductType == plat::VER_NT_WORKSTATION && !IsXPHome();
}

// True for exactly 2; service pack 3 gives false.
bool CWindowsVersion::IsXPServicePack2() { return IsXP() && GetServicePackNumber() == 2; }

}  // namespace pellar
