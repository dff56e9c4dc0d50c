/*
 * Holds the settings record and its loader in function-local statics, made on first use.
 */
#include "viewer/xyz/XYZSettings.h"

CXYZSettings& XYZSettings() {
  static CXYZSettings settings;
  return settings;
}

namespace {
std::function<void(CXYZSettings&)>& Loader() {
  static std::function<void(CXYZSettings&)> loader;
  return loader;
}
bool g_bLoaded = false;
}  // namespace

void SetXYZSettingsLoader(std::function<void(CXYZSettings&)> loader) {
  Loader() = std::move(loader);
  g_bLoaded = false;
}

void LoadXYZSettings() {
  if (!Loader() || g_bLoaded) return;
  // Set first, so a loader that calls back in here does not run again.
  g_bLoaded = true;
  Loader()(XYZSettings());
}
