// The update-hint bits and command identifiers the slice views read and send.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

namespace xsec {

// Names the bits of the update hints and the numbers of the commands that the slice views
// exchange. Apart from CURVE_SELECTION each hint is a single bit, so a sender joins several with |
// and a receiver tests them with &.
constexpr std::uint64_t XSECTION = 0x1;
constexpr std::uint64_t PANORAMA = 0x2;
constexpr std::uint64_t AXIAL = 0x4;
constexpr std::uint64_t RAVO = 0x8;
constexpr std::uint64_t Z = 0x40;
constexpr std::uint64_t RENDER = 0x80;
constexpr std::uint64_t CURSORS_100 = 0x100;  // the image windows' cursors
constexpr std::uint64_t CURRENT_XSEC = 0x1000;
constexpr std::uint64_t SELECTION = 0x2000;
constexpr std::uint64_t SET = 0x4000;
constexpr std::uint64_t UPDATE_CONTROLS = 0x8000;
constexpr std::uint64_t REGENERATE = 0x20000;
constexpr std::uint64_t SPLINE = 0x200000;
constexpr std::uint64_t UPDATE_FOV = 0x400000;
constexpr std::uint64_t OBJECTS_3D = 0x800000;
constexpr std::uint64_t CURSORS = 0x1000000;  // the cursors of every view
constexpr std::uint64_t COLOR = 0x2000000;
constexpr std::uint64_t RULER_CHANGED = 0x4000000;
constexpr std::uint64_t REMOVE = 0x8000000;
constexpr std::uint64_t VOLUME = 0x10000000;
constexpr std::uint64_t FILTER_IMAGES = 0x40000000;
// Bit 31 is the sign bit of a 32-bit integer; the unsigned 64-bit type keeps the value positive
// and stops it from setting the upper half when widened.
constexpr std::uint64_t FIXED_SCALE = 0x80000000;
// 0x2000 + 0x4 + 0x2 + 0x1. A plain & test is already true when one of these bits is set.
constexpr std::uint64_t CURVE_SELECTION = 0x2007;  // SELECTION, AXIAL, PANORAMA, XSECTION

// Commands of the view's menu and keys.
constexpr UINT ID_COPY_SELECTED = 33017;
constexpr UINT ID_SELECT_ALL = 57642;
constexpr UINT ID_FIRST = 32836, ID_LAST = 32837, ID_NEXT = 32838, ID_PREVIOUS = 32839;
constexpr UINT ID_ROW_DOWN = 32849, ID_ROW_UP = 32850;
constexpr UINT ID_RANGE_FIRST = 32950, ID_RANGE_LAST = 32951, ID_RANGE_NEXT = 32948, ID_RANGE_PREVIOUS = 32949;
constexpr UINT ID_RANGE_ROW_DOWN = 32947, ID_RANGE_ROW_UP = 32946;
// OnUpdateCommand takes the whole span between these two as ruler positions, so no other command
// can use a number inside it.
constexpr UINT ID_RULER_NONE = 33337, ID_RULER_TOP_RIGHT = 33341;
constexpr UINT ID_FLIP_HORIZONTALLY = 33359;
constexpr UINT ID_ADD_IMPLANT = 33642;
constexpr UINT kThicknessGallery = 33629, kThicknessCustom = 33630, kVisibleGallery = 33742, kVisibleCustom = 33744;
constexpr UINT kImplantFavourites = 33643;

}  // namespace xsec
