// Document update hints the views of the XYZ and airway layouts read and send.
#pragma once
#include "platform/wintypes.h"

namespace XYZHint {
constexpr LPARAM AXIAL = 0x4, RAVO = 0x8, X = 0x10, Y = 0x20, Z = 0x40, RENDER = 0x80;
constexpr LPARAM LOWQUALITY = 0x10100, STEPS = 0x10000, CURSOR_IDS = 0x100;
constexpr LPARAM SET = 0x4000, UPDATE_CONTROLS = 0x8000, SPLINE = 0x200000, UPDATE_FOV = 0x400000;
constexpr LPARAM OBJECTS_3D = 0x800000, CURSORS = 0x1000000, RULER = 0x4000000, REMOVE = 0x8000000;
constexpr LPARAM VOLUME = 0x10000000, FILTER_IMAGES = 0x40000000, FIXED_SCALE = static_cast<LPARAM>(0x80000000u);
// The hints after which the splitter takes the tomosynthesis layout again.
constexpr LPARAM LAYOUT_A = 0x008280FF, LAYOUT_B = 0x8000807F;
}  // namespace XYZHint
