// The demo task's saved viewing state: one DV_STATUS entry in "SLNR_0.xml" (the state file of
// CT_0.vol) that opens the SLNR layout on an arch curve along the phantom's lower arch.
// - The curve's control points are the centres of every second lower tooth from the patient's
//   right to left and the last one, at the height halfway between the first tooth's crown base and
//   root apex; millimetres of the viewer's volume frame (voxel index times the voxel size), which
//   is the phantom's turned by kAntiAliasAngleDegrees about the centre of the field of view.
// - The slice and SLNR attitudes are axial (up +z, fore +y) through the volume's centre at that
//   height, with the cube of the field-of-view cylinder's largest extent as their box.
// - Every image filter chain has the grey window kDemoWindowLevelHU / kDemoWindowWidthHU (the
//   FILTER element, in the data levels the rendering library gives the phantom's samples).
// - The entry is named "Demo arch_2024/01/08(Mon)09:00:00" with a fixed uid, so the state is the
//   same each time it is written.
#pragma once
#include <string>
#include <vector>

#include "tools/demo/DentalPhantom.h"

namespace demo {

inline constexpr const wchar_t* kDemoStateName = L"Demo arch_2024/01/08(Mon)09:00:00";
// The slices' grey window of the state, in HU: air nearly black, enamel nearly white.
inline constexpr double kDemoWindowLevelHU = 900;
inline constexpr double kDemoWindowWidthHU = 4200;
inline constexpr const wchar_t* kDemoStateUid = L"{5E1A7C2B-93D4-4F0E-8B6A-2D9C41E7A305}";

struct DemoArch {
  std::vector<double> x, y;  // control points, millimetres of the volume
  double z = 0;              // their height, millimetres of the volume
};

// The arch curve of the state for the phantom.
DemoArch MakeDemoArch(const CDentalPhantom& phantom);

// The state file's text.
std::wstring MakeDemoViewingStateXml(const PhantomOptions& options);

// Writes "SLNR_0.xml" into folder; its path. Throws std::runtime_error when it cannot be written.
std::wstring WriteDemoViewingState(const std::wstring& folder, const PhantomOptions& options);

}  // namespace demo
