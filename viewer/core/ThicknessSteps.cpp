/*
 * Cuts a thickness down to whole steps when a registry flag asks for it. The flag is cached in
 * ViewerGlobals and both read and filled under one mutex, so concurrent first calls read the
 * registry once.
 */
#include "viewer/core/ThicknessSteps.h"

#include <cmath>
#include <mutex>

#include "foundation/Registry/RegistryEx.h"
#include "viewer/core/ViewerGlobals.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// HKLM's value when present, else HKCU's, else FALSE.
int ReadPrecisionFlag() {
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, kSettingsKey);
  const CRegistryEx user(HKEY_CURRENT_USER, kSettingsKey);
  return machine.ReadDWord(L"bEnablePrecisionThicknessValues", user.ReadDWord(L"bEnablePrecisionThicknessValues", 0)) != 0
             ? 1
             : 0;
}

}  // namespace

double RoundThicknessValue(double value, double step) {
  static std::mutex lock;
  int iFlag = 0;
  {
    const std::lock_guard<std::mutex> guard(lock);
    int& iRead = ViewerGlobals().iPrecisionThickness;
    if (iRead < 0) iRead = ReadPrecisionFlag();
    iFlag = iRead;
  }
  if (!iFlag || step == 0) return value;
  const double n = std::floor(value / step);
  // A step of 0.125 turns 0.3 into 0.25, but 0.05 would become 0, so it is raised to one step.
  if (n == 0) return step > 0 ? step : -step;
  return n * step;
}

// Probes the rounding itself: 0 with step 1 becomes 1 only when the flag is on.
BOOL IsPrecisionThicknessEnabled() { return RoundThicknessValue(0, 1) != 0 ? TRUE : FALSE; }
