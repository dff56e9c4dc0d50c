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
}  // namespace

void SetXYZSettingsLoader(std::function<void(CXYZSettings&)> loader) { Loader() = std::move(loader); }

void LoadXYZSettings() {
  if (Loader()) Loader()(XYZSettings());
}
