// The context menus of the slice views: 155 (axial: "Axial Context Menu", "Axial Context Menu No
// HU"), 156 (cross-sections: "Cross-Section Context Menu", "Cross-Section Context Menu No HU") and
// 157 (panorama: "Panorama Context Menu", "Panorama Context Menu No HU"), and the items
// each view takes away before showing one. Pop-ups left empty are removed last of all, so that no
// empty pop-up is ever shown.
#pragma once
#include <memory>
#include <string>

#include "viewer/model/ContextMenu.h"

constexpr UINT IDR_AXIAL_CONTEXT_MENU = 155;
constexpr UINT IDR_PANORAMA_CONTEXT_MENU = 157;
constexpr UINT IDR_CROSS_SECTION_CONTEXT_MENU = 156;
constexpr UINT IDR_MID_SAGITTAL_LINE_MENU = 622;

// What decides the items of a slice view's menu.
struct SliceMenuState {
  BOOL bDensityCalibrated = FALSE;  // calibration enabled with a reliability above 0: the HU menu
  BOOL bMidSagittalLine = TRUE;     // the curve has (axial) or enables (panorama) the line
  BOOL bOpenPermitted = FALSE;
  BOOL bAllowChangeRootFolder = FALSE;
  std::wstring strQuickSave;
  BOOL bStandAlone = FALSE;  // the host link's stand-alone operation
  BOOL bCurveValid = FALSE;  // panorama and cross-sections
  BOOL bCurrentValid = FALSE;  // cross-sections: the current is one of the view's
  BOOL bGrid = FALSE;          // cross-sections: all of them shown, not a strip
};

// Menu 155, 156, 157 or 622 (the panorama's mid-sagittal line: "Popup" with "&Show" and "&Lock");
// null for another id.
std::unique_ptr<CMenu> LoadSliceMenu(UINT nIDResource);
// The sub-menu of the state (0 with calibration, else 1) taken out of the menu and pruned.
std::unique_ptr<CMenu> BuildAxialContextMenu(const SliceMenuState& state);
std::unique_ptr<CMenu> BuildPanoramaContextMenu(const SliceMenuState& state);
std::unique_ptr<CMenu> BuildCrossSectionContextMenu(const SliceMenuState& state);
// Removes every pop-up without items, inner ones first.
void RemoveEmptyPopups(CMenu& menu);
