#include "viewer/xyz/XYZSettings.h"

CXYZSettings& XYZSettings() {
  static CXYZSettings settings;
  return settings;
}
