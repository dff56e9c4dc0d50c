// Update-hint bits of the document, and the combinations it sends.
#pragma once
#include "platform/wintypes.h"

namespace UpdateHint {
constexpr LPARAM XSECTION = 0x1;
constexpr LPARAM PANORAMA = 0x2;
// Hint values combine by bitwise OR, and the combinations further down are written as plain
// numbers, so a changed bit must be changed there too.
constexpr LPARAM AXIAL = 0x4;
constexpr LPARAM RAVO = 0x8;
constexpr LPARAM RENDER = 0x80;
// The upper bit is STEPS, so a nonzero AND with this mask also occurs for STEPS alone.
constexpr LPARAM LOWQUALITY = 0x10100;  // two bits
constexpr LPARAM SELECTION = 0x2000;
constexpr LPARAM SET = 0x4000;
constexpr LPARAM UPDATE_CONTROLS = 0x8000;
constexpr LPARAM STEPS = 0x10000;
constexpr LPARAM REGENERATE = 0x20000;
constexpr LPARAM VOI = 0x80000;
constexpr LPARAM FOLDER = 0x100000;
constexpr LPARAM OBJECTS_3D = 0x800000;
constexpr LPARAM COLOR = 0x2000000;
constexpr LPARAM REMOVE = 0x8000000;
constexpr LPARAM VOLUME = 0x10000000;
constexpr LPARAM FILTER_IMAGES = 0x40000000;
constexpr LPARAM SAME_VOLUME_RELOADED = 0x008280FF;
constexpr LPARAM VOLUME_FILE_MISSING = 0x1880807F;
constexpr LPARAM NEW_VOLUME = 0x18008000;
// OBJECTS_3D, RENDER and RAVO: 0x800000 + 0x80 + 0x8.
constexpr LPARAM OBJECT_CHANGED = 0x00800088;
constexpr LPARAM HISTOGRAM_LOADED = 0x1082C0FF;
}  // namespace UpdateHint
