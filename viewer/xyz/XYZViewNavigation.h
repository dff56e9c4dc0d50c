// Slice navigation of three orthogonal position windows (Z 129, Y 130, X 131): what a line drag,
// a depth step, the end of a gesture, a slice rotation and a zoom do to an attitude and to the
// windows' lines, and which slices they ask for. The view that hosts the windows applies the hint
// (its own 3D rule, partial-slice state and image requests); these functions only know the
// windows and the attitude, so any view with the same three windows can use them.
//   Line 1 is a window's vertical line (mask 1), line 2 its horizontal one (mask 2). The attitude
// frame runs 0 .. cuboid along right (x), fore (y) and up (z), in voxels.
//   UI thread only.
#pragma once
#include "platform/wintypes.h"
#include "viewer/model/Attitude.h"

class CPosBitmapWnd;

namespace slicenav {

namespace Hint {
constexpr LPARAM AXIAL = 0x4, RAVO = 0x8, X = 0x10, Y = 0x20, Z = 0x40, RENDER = 0x80, LOWQUALITY = 0x10100;
}

enum { WND_Z = 129, WND_Y = 130, WND_X = 131 };

struct CWindows {
  CPosBitmapWnd* pZ = nullptr;
  CPosBitmapWnd* pY = nullptr;
  CPosBitmapWnd* pX = nullptr;
  CPosBitmapWnd* Of(int nID) const { return nID == WND_Z ? pZ : nID == WND_Y ? pY : nID == WND_X ? pX : nullptr; }
};

// A line drag (wParam as the window posts it: bits 16-23 the window, bits 8-15 set at the end, bit
// 1 for line 2). The other window marking the same slice follows; the crossing becomes the point
// of interest (voxels: millimetres over the voxel sizes). bKnown is false for another window;
// bRefused when a voxel coordinate is negative (nothing changed then but the other window's line).
struct CLineMove {
  bool bKnown = false;
  bool bRefused = false;
  LPARAM hint = 0;  // the moved slice, RENDER and RAVO, LOWQUALITY while the drag lasts
};
CLineMove MoveLine(const CWindows& windows, CAttitude& attitude, const CVector3D<double>& voxelSize, WPARAM wParam);

// A depth step of the window's own slice, clamped to 0 .. cuboid; the other windows' lines follow.
// The hint (0xC8 Z, 0xA8 Y, 0x98 X), or 0 for another window.
LPARAM StepDepth(const CWindows& windows, CAttitude& attitude, int nID, double step);

// The end of a gesture: the full-quality hint for the window and the moved lines (bit 0 line 1,
// bit 1 line 2; 0 everything), axial the AXIAL bit or 0. Marks the windows whose slices are asked
// again as high resolution (invalidated).
LPARAM FinalImageHint(const CWindows& windows, int nID, LPARAM lines, LPARAM axial);

// Turns the attitude for the window's rotation (radians): Z about up (negated when Z is flipped),
// Y the up axis about fore by the negated angle, X up and fore about right (negated when X is
// flipped). False for another window. A zero axis changes nothing.
bool RotateSlice(CAttitude& attitude, int nID, double angle);

// The zoom: all three cuboid extents to cuboid z + step within the attitude's bounds (never below
// the minimum). False when nothing changes: equal bounds, or during the gesture (bGesture) a size
// that stays.
bool Zoom(CAttitude& attitude, int step, bool bGesture);

// The window's lines at the point of interest of `inUse` in the frame of `frame`, with a redraw.
void PlaceLines(CPosBitmapWnd* pWnd, int nID, const CAttitude& inUse, const CAttitude& frame);

}  // namespace slicenav
