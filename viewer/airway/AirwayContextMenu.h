// Menu 446 of the airway views (the XYZ view's menu, XYZContextMenu.h): "XYZ Context Menu"
// (Hounsfield calibration reliable) or "XYZ Context Menu No HU", and the items every airway view
// takes away before showing it.
#pragma once
#include <memory>

#include "viewer/model/ContextMenu.h"

struct AirwayMenuState {
  BOOL bDensityCalibrated = FALSE;  // the calibration's reliable flag with a reliability of 1 or more
  BOOL bOpenPermitted = FALSE;      // bShowVolumeHierarchy and the debug switch bAllowChangeRootFolder
  BOOL bHasStateName = FALSE;       // "&Save\tCtrl+S" stays, else "&Save...\tCtrl+Shift+S"
};

// The menu of the state, with the new-preset, implant and data-set items pruned.
std::unique_ptr<CMenu> BuildAirwayContextMenu(const AirwayMenuState& state);
// Removes the first pop-up without items (depth first).
bool RemoveFirstEmptyPopup(CMenu& menu);
