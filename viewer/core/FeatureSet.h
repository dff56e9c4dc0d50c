// The process-wide set of enabled features: 0x1FF (all nine on) at start, replaced only by the main
// frame's handler of the host link's feature message. Read on the user-interface thread.
#pragma once
#include "platform/wintypes.h"

enum : DWORD {
  FEATURE_RECONSTRUCTION = 0x1,
  FEATURE_IMPLANT_PLANNING = 0x2,
  FEATURE_ZOOM_RECONSTRUCTION = 0x4,
  FEATURE_DICOM_STORAGE = 0x8,
  FEATURE_DICOM_EXPORT = 0x10,
  FEATURE_PRODUCT = 0x20,
  FEATURE_CURVED_MPR = 0x40,
  FEATURE_NERVE_CANAL = 0x80,
  FEATURE_AIRWAY = 0x100,
  FEATURE_ALL = 0x1FF,
};

DWORD GetEnabledFeatures();
void SetEnabledFeatures(DWORD dwFeatures);
