/*
 * Keeps one shared record of the loaded library, its two entry points and a table that maps each
 * 16-bit value to itself. LoadFilterLibrary fills in whatever is still missing, so calling it
 * again is harmless and retries what failed before. The getters hand out what the last load found,
 * and FreeFilterLibrary clears the entries along with the module.
 */
#include "viewer/imagedata/FilterLibrary.h"

#include <string>

#include "platform/dynlib/DynamicLibrary.h"

namespace {

struct FilterLibraryState {
  void* hModule = nullptr;
  PFN_FilterFor16bit pfnFilter = nullptr;
  PFN_GammaFor16bit pfnGamma = nullptr;
  std::vector<unsigned short> identity;
  std::string testPath;
};

// User-interface thread only, as the start-up and exit code that call it.
FilterLibraryState& State() {
  static FilterLibraryState state;
  return state;
}

}  // namespace

BOOL LoadFilterLibrary() {
  FilterLibraryState& s = State();
  if (!s.hModule)
    s.hModule = plat::LoadLibrary(s.testPath.empty() ? kFilterLibraryName : s.testPath);
  if (s.hModule && !s.pfnFilter)
    s.pfnFilter = reinterpret_cast<PFN_FilterFor16bit>(plat::GetProcAddress(s.hModule, "FilterFor16bitByQuillon"));
  // Built whether or not the module loaded, so the table is there without the library; entry 40000
  // holds 40000.
  if (s.identity.empty()) {
    s.identity.resize(65536);
    for (std::size_t i = 0; i < s.identity.size(); ++i) s.identity[i] = static_cast<unsigned short>(i);
  }
  if (s.hModule && !s.pfnGamma)
    s.pfnGamma = reinterpret_cast<PFN_GammaFor16bit>(plat::GetProcAddress(s.hModule, "GammaFor16bitByQuillon"));
  return IsFilterLibraryAvailable() ? TRUE : FALSE;
}

void FreeFilterLibrary() {
  FilterLibraryState& s = State();
  if (!s.hModule) return;
  // The identity table and the test path stay, so a later load uses the same path again.
  plat::FreeLibrary(s.hModule);
  s.hModule = nullptr;
  s.pfnFilter = nullptr;  // they pointed into the unloaded library
  s.pfnGamma = nullptr;
}

PFN_FilterFor16bit GetFilterFor16bit() { return State().pfnFilter; }
PFN_GammaFor16bit GetGammaFor16bit() { return State().pfnGamma; }
const std::vector<unsigned short>& GetIdentityTable16() { return State().identity; }

bool IsFilterLibraryAvailable() {
  const FilterLibraryState& s = State();
  return s.hModule && s.pfnFilter && s.pfnGamma;
}

void SetFilterLibraryPathForTesting(const char* path) { State().testPath = path ? path : ""; }
