// Slab thicknesses on the voxel grid. With bEnablePrecisionThicknessValues set (HKLM over HKCU,
// SOFTWARE\Halvex\Orvella\Settings, read on the first call of the process), a thickness is cut down
// to whole steps and never below one step; otherwise, or for a step of 0, it stays as given. Any
// thread.
#pragma once
#include "platform/wintypes.h"

double RoundThicknessValue(double value, double step);
// Whether thicknesses snap to the voxel grid.
BOOL IsPrecisionThicknessEnabled();
