// Menu 446 of the airway views: sub-menu 0 "XYZ Context Menu" (Hounsfield calibration reliable)
// and 1 "XYZ Context Menu No HU", and the items every airway view takes away before showing it.
#pragma once
#include <memory>

#include "viewer/model/ContextMenu.h"

struct AirwayMenuState {
  BOOL bDensityCalibrated = FALSE;  // the calibration's reliable flag with a reliability of 1 or more
  BOOL bOpenPermitted = FALSE;      // bShowVolumeHierarchy and the debug switch bAllowChangeRootFolder
  BOOL bHasStateName = FALSE;       // "&Save\tCtrl+S" stays, else "&Save...\tCtrl+Shift+S"
};

// The sub-menu of the state, with the file and implant items pruned.
std::unique_ptr<CMenu> BuildAirwayContextMenu(const AirwayMenuState& state);
// Removes the first pop-up without items (depth first).
bool RemoveFirstEmptyPopup(CMenu& menu);
