/*
 * Turns line drags, depth steps, rotations and zooms on three orthogonal slice windows into a
 * changed attitude, moved lines and a bitmask naming the slices to ask for. A position is taken
 * into the attitude's own frame, changed along one axis there and taken back to volume voxels
 * before it becomes the point of interest. While a line is dragged MoveLine returns a low-quality
 * hint, and FinalImageHint gives the full-quality one for the end. The attitude is the shared
 * state, and the caller has to apply the returned hint, since no image is requested here.
 */
#include "viewer/xyz/XYZViewNavigation.h"

#include <algorithm>
#include <cmath>

#include "viewer/model/VectorText.h"
#include "viewer/slices/PosBitmapWnd.h"

namespace slicenav {

namespace {

// Sets again the flag that MoveLine clears on the following window during a drag.
void MarkHighResolution(CPosBitmapWnd* pWnd) {
  if (!pWnd) return;
  pWnd->m_slicePlane.bHighResolution = TRUE;
  pWnd->Invalidate(TRUE);
}

// Tolerates a missing window, so callers can pass windows that are not there without checking
// first.
void SetFrameLine(CPosBitmapWnd* pWnd, int mask, double value) {
  if (pWnd) pWnd->SetLinePosVoxel(mask, value, TRUE);
}

// The quaternion turn of v about the axis, normalised after; a zero axis leaves v alone.
void Turn(C3DVectorD& v, double angle, const C3DVectorD& axis) {
  if (axis.LengthSquared() == 0) return;
  RotateVectorByQuaternion(v, angle, axis);
  if (v.LengthSquared() > 0) v = v.Normalized();
}

}  // namespace

CLineMove MoveLine(const CWindows& windows, CAttitude& attitude, const CVector3D<double>& voxelSize, WPARAM wParam) {
  CLineMove move;
  const int nID = static_cast<int>((wParam >> 16) & 0xFF);
  const bool bLine2 = (wParam & 0x2) != 0;
  const bool bEnded = ((wParam >> 8) & 0xFF) != 0;
  LPARAM slice = 0;
  CPosBitmapWnd* pOther = nullptr;
  switch (nID) {
    case WND_Z: slice = bLine2 ? Hint::Y : Hint::X, pOther = bLine2 ? windows.pX : windows.pY; break;
    case WND_Y: slice = bLine2 ? Hint::Z : Hint::X, pOther = bLine2 ? windows.pX : windows.pZ; break;
    case WND_X: slice = bLine2 ? Hint::Z : Hint::Y, pOther = bLine2 ? windows.pY : windows.pZ; break;
    default: return move;
  }
  CPosBitmapWnd* pDragged = windows.Of(nID);
  if (!pDragged) return move;
  move.bKnown = true;
  move.hint = Hint::RENDER | Hint::RAVO | slice | (bEnded ? 0 : Hint::LOWQUALITY);
  const C3DVectorD cursor = pDragged->GetCursorVolumePoint();
  // The dragged window's own slice stays where the point of interest is: its picture (and the
  // plane the cursor is read on) may still be that of the slice before a wheel step.
  C3DVectorD voxel(cursor.x / voxelSize.x, cursor.y / voxelSize.y, cursor.z / voxelSize.z), now;
  ToAttitudeCoordinates(voxel, attitude);
  ToAttitudeCoordinates(attitude.v3dpoi, now, attitude);
  if (nID == WND_Z) voxel.z = now.z;
  if (nID == WND_Y) voxel.y = now.y;
  if (nID == WND_X) voxel.x = now.x;
  FromAttitudeCoordinates(voxel, attitude);
  const C3DVectorD mm(voxel.x * voxelSize.x, voxel.y * voxelSize.y, voxel.z * voxelSize.z);
  if (pOther) {
    if (pOther->m_slicePlane.bHighResolution) {
      pOther->m_slicePlane.bHighResolution = FALSE;
      pOther->Invalidate(TRUE);
    }
    // The other window wants millimetres on its own plane, so the corrected point is projected
    // there and both its lines are set from it.
    const C3DVectorD p = pOther->m_slicePlane.VolumeToPlane(mm);
    pOther->SetLinePosMM(1, p.x, TRUE);
    pOther->SetLinePosMM(2, p.y, TRUE);
  }
  if (voxel.x < 0 || voxel.y < 0 || voxel.z < 0) {
    move.bRefused = true;
    return move;
  }
  attitude.v3dpoi = voxel;
  return move;
}

LPARAM StepDepth(const CWindows& windows, CAttitude& attitude, int nID, double step) {
  C3DVectorD p;
  ToAttitudeCoordinates(attitude.v3dpoi, p, attitude);
  LPARAM hint = 0;
  switch (nID) {
    case WND_Z:
      // Clamped in the attitude frame, where the limits are plain numbers: depth 398 with step 5
      // and a cuboid of 400 gives 400.
      p.z = std::clamp(p.z + step, 0.0, attitude.v3dcuboid.z);
      SetFrameLine(windows.pX, 2, p.z);
      SetFrameLine(windows.pY, 2, p.z);
      hint = Hint::RENDER | Hint::Z | Hint::RAVO;
      break;
    case WND_Y:
      p.y = std::clamp(p.y + step, 0.0, attitude.v3dcuboid.y);
      SetFrameLine(windows.pZ, 2, p.y);
      SetFrameLine(windows.pX, 1, p.y);
      hint = Hint::RENDER | Hint::Y | Hint::RAVO;
      break;
    case WND_X:
      p.x = std::clamp(p.x + step, 0.0, attitude.v3dcuboid.x);
      SetFrameLine(windows.pZ, 1, p.x);
      SetFrameLine(windows.pY, 1, p.x);
      hint = Hint::RENDER | Hint::X | Hint::RAVO;
      break;
    default: return 0;
  }
  FromAttitudeCoordinates(p, attitude);
  attitude.v3dpoi = p;
  return hint;
}

LPARAM FinalImageHint(const CWindows& windows, int nID, LPARAM lines, LPARAM axial) {
  const LPARAM base = Hint::RENDER | Hint::RAVO;
  // No line moved means a rotation, zoom or similar may have touched everything, so all three
  // slices are asked for.
  if (lines == 0) return base | Hint::X | Hint::Y | Hint::Z | axial;
  const bool bLine1 = (lines & 1) != 0, bLine2 = (lines & 2) != 0;
  // Per window: the slice of line 1, the slice of line 2 (with AXIAL when it is Z), and the
  // windows asked again for each.
  LPARAM first = 0, second = 0;
  CPosBitmapWnd *pSecondMarks = nullptr, *pFirstMarks = nullptr;
  switch (nID) {
    case WND_Z: first = Hint::X, second = Hint::Y, pSecondMarks = windows.pX, pFirstMarks = windows.pY; break;
    case WND_Y: first = Hint::X, second = Hint::Z | axial, pSecondMarks = windows.pX, pFirstMarks = windows.pZ; break;
    case WND_X: first = Hint::Y, second = Hint::Z | axial, pSecondMarks = windows.pY, pFirstMarks = windows.pZ; break;
    default: return base;
  }
  LPARAM hint = base | (bLine1 ? first : 0);
  if (bLine2) {
    hint |= second;
    MarkHighResolution(pSecondMarks);
  } else if (bLine1) {
    MarkHighResolution(pFirstMarks);
  }
  return hint;
}

bool RotateSlice(CAttitude& a, int nID, double angle) {
  switch (nID) {
    case WND_Z:
      Turn(a.v3dfore, a.bZFlipped ? -angle : angle, a.v3dup);
      a.UpdateRight();
      return true;
    case WND_Y:
      Turn(a.v3dup, -angle, a.v3dfore);
      a.UpdateRight();
      return true;
    case WND_X: {
      const double turn = a.bXFlipped ? -angle : angle;
      // Up and fore turn by the same angle about right, which keeps their mutual angle and leaves
      // right itself valid, so UpdateRight is not needed as it is in the other cases.
      const C3DVectorD axis = a.v3dright;
      Turn(a.v3dup, turn, axis);
      Turn(a.v3dfore, turn, axis);
      return true;
    }
    default: return false;
  }
}

bool Zoom(CAttitude& a, int step, bool bGesture) {
  const double lo = a.dMinCuboidSize, hi = a.dMaxCuboidSize;
  if (std::fabs(hi - lo) < 1e-6) return false;
  // The minimum wins over a smaller maximum: the cuboid never shrinks below it (nor to 0, which
  // would end a partial-slice display).
  const double d = std::max(lo, std::min(a.v3dcuboid.z + step, hi));
  if (bGesture && std::fabs(d - a.v3dcuboid.z) < 1e-6) return false;
  a.v3dcuboid = C3DVectorD(d, d, d);
  return true;
}

void PlaceLines(CPosBitmapWnd* pWnd, int nID, const CAttitude& inUse, const CAttitude& frame) {
  if (!pWnd) return;
  C3DVectorD p;
  // The point belongs to one attitude and is expressed in the frame of another, so lines can be
  // placed for a frame that is not the one in use.
  ToAttitudeCoordinates(inUse.v3dpoi, p, frame);
  switch (nID) {
    case WND_Z: SetFrameLine(pWnd, 1, p.x), SetFrameLine(pWnd, 2, p.y); break;
    case WND_Y: SetFrameLine(pWnd, 1, p.x), SetFrameLine(pWnd, 2, p.z); break;
    case WND_X: SetFrameLine(pWnd, 1, p.y), SetFrameLine(pWnd, 2, p.z); break;
    default: break;
  }
}

}  // namespace slicenav
