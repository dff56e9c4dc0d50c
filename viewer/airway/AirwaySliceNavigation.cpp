// The airway slice views' navigation: line drags, depth, final images, rotation, zoom and the
// splitter's mouse handling.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/SmartLog.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/XYZHints.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZSlicePlane.h"

using namespace XYZHint;

namespace {

// The sender packs the bits of a float into the parameter, so they are reinterpreted, not
// converted: 1.0 arrives as 0x3F800000, which an ordinary cast would turn into 1065353216. The
// mask drops the upper half of a 64-bit LPARAM.
float FloatOfLParam(LPARAM lParam) { return std::bit_cast<float>(static_cast<std::uint32_t>(lParam & 0xFFFFFFFF)); }

}  // namespace

LRESULT CAirwaySliceView::OnUpdatePosition(WPARAM wParam) {
  const UINT nWnd = static_cast<UINT>((wParam >> 16) & 0xFF);
  const BOOL bEnded = (wParam >> 8) & 0xFF ? TRUE : FALSE;
  const int line = (wParam & 2) ? 2 : 1;
  CSmartLog_ log(m_iLogChannel, L"LdVm| %ls::OnUpdatePosition(nWndID = 0x%08x, wLine = %d)", Axis().lpszClass,
                 nWnd, static_cast<int>(wParam & 0xFF));
  CPosBitmapWnd* pSource = WindowOf(nWnd);
  if (!pSource) return 1;
  // The window whose lines follow the crossing, and the axis the crossing moves.
  CPosBitmapWnd* pTarget = nullptr;
  LPARAM axis = 0;
  switch (nWnd) {
    case WND_Z: pTarget = line == 1 ? m_pWndY : m_pWndX, axis = line == 1 ? X : Y; break;
    case WND_Y: pTarget = line == 1 ? m_pWndZ : m_pWndX, axis = line == 1 ? X : Z; break;
    default: pTarget = line == 1 ? m_pWndZ : m_pWndY, axis = line == 1 ? Y : Z; break;
  }
  if (!pTarget) return 1;
  const C3DVectorD q = pSource->GetCursorVolumePoint();
  C3DSlicePlane& plane = pTarget->GetSlicePlane();
  // The detailed image no longer fits once the crossing moves. OnRenderFinalImage turns the flag
  // on again.
  if (plane.bHighResolution) {
    plane.bHighResolution = FALSE;
    pTarget->Invalidate(TRUE);
  }
  // The same volume point expressed in the target's plane gives both of its line positions, in mm.
  const C3DVectorD inTarget = plane.VolumeToPlane(q);
  pTarget->SetLinePosMM(1, inTarget.x, TRUE);
  pTarget->SetLinePosMM(2, inTarget.y, TRUE);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  // From mm to voxels, the unit of the attitude's point: 30 mm at a voxel size of 0.3 mm is voxel
  // 100.
  const C3DVectorD v(q.x / volume.m_dVoxelSizeX, q.y / volume.m_dVoxelSizeY, q.z / volume.m_dVoxelSizeZ);
  // A point before the volume's origin on any axis returns 2 and leaves the attitude's point as it
  // was.
  if (v.x < 0 || v.y < 0 || v.z < 0) return 2;
  GetViewAttitude().v3dpoi = v;
  // While the drag lasts the hint carries the extra bits 0x10100; the last message of a drag
  // leaves them out.
  const LPARAM h = ApplyRavoRule((bEnded ? 0x88 : 0x10188) | axis);
  OnUpdate(nullptr, h, nullptr);
  // Paints the slices at once, before the other views start their own updates.
  for (CPosBitmapWnd* pWnd : {m_pWndX, m_pWndY, m_pWndZ})
    if (pWnd) pWnd->UpdateWindow();
  Doc()->UpdateAllViews(AsSender(), h | Axis().hintExtra, nullptr);
  return 1;
}

LRESULT CAirwaySliceView::OnUpdateDepth(WPARAM wParam, LPARAM lParam) {
  const UINT nWnd = static_cast<UINT>(wParam & 0xFFFF);
  const double step = FloatOfLParam(lParam);
  CSellanDoc* pDoc = Doc();
  CAttitude& a = GetViewAttitude();
  C3DVectorD p;
  // The step runs along the normal of the turned slice, so the point is moved in attitude
  // coordinates, where that is a single component, and converted back afterwards.
  ToAttitudeCoordinates(a.v3dpoi, p, a);
  const C3DVectorD& k = a.v3dcuboid;
  LPARAM h = 0;
  switch (nWnd) {
    case WND_Z:
      p.z = std::clamp(p.z + step, 0.0, k.z);
      for (CPosBitmapWnd* pWnd : {m_pWndX, m_pWndY})
        if (pWnd) pWnd->SetLinePosVoxel(2, p.z, TRUE);
      h = 0xC8;
      break;
    case WND_Y:
      p.y = std::clamp(p.y + step, 0.0, k.y);
      if (m_pWndZ) m_pWndZ->SetLinePosVoxel(2, p.y, TRUE);
      if (m_pWndX) m_pWndX->SetLinePosVoxel(1, p.y, TRUE);
      h = 0xA8;
      break;
    case WND_X:
      p.x = std::clamp(p.x + step, 0.0, k.x);
      for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY})
        if (pWnd) pWnd->SetLinePosVoxel(1, p.x, TRUE);
      h = 0x98;
      break;
    default: return 1;
  }
  FromAttitudeCoordinates(p, a);
  a.v3dpoi = p;
  if (pDoc->GetCurrentLayoutTab() == 0 && pDoc->m_xyzImageData.GetLayoutMode() == 3) h |= LOWQUALITY;
  // Views sharing the document's attitude tell the curves about the move. This happens before
  // ApplyRavoRule, so the curves get the hint without that rule's changes.
  if (!HasOwnAttitude()) NotifyCurves(h | AXIAL);
  h = ApplyRavoRule(h);
  OnUpdate(nullptr, h, nullptr);
  if (CPosBitmapWnd* pOwn = GetOwnWindow()) pOwn->UpdateWindow();
  pDoc->UpdateAllViews(AsSender(), h | Axis().hintExtra, nullptr);
  return 1;
}

LRESULT CAirwaySliceView::OnRenderFinalImage(WPARAM wParam, LPARAM lParam) {
  const UINT nWnd = static_cast<UINT>(wParam & 0xFFFF);
  const bool one = (lParam & 1) != 0, both = (lParam & 2) != 0;
  const LPARAM a = HasOwnAttitude() ? 0 : AXIAL;
  LPARAM h = 0x88;
  int index = -1;
  // With no line given, all slices are updated and no single window is switched to high
  // resolution.
  if (lParam == 0) {
    h = 0xF8 | a;
  } else if (nWnd == WND_Z) {
    h = 0x88 | (one ? 0x10 : 0) | (both ? 0x20 : 0);
    index = both ? 2 : one ? 1 : -1;
  } else if (nWnd == WND_Y) {
    h = 0x88 | (one ? 0x10 : 0) | (both ? 0x40 | a : 0);
    index = both ? 2 : one ? 0 : -1;
  } else if (nWnd == WND_X) {
    h = 0x88 | (one ? 0x20 : 0) | (both ? 0x40 | a : 0);
    index = both ? 1 : one ? 0 : -1;
  }
  CPosBitmapWnd* const windows[] = {m_pWndZ, m_pWndY, m_pWndX};
  if (index >= 0 && windows[index]) {
    windows[index]->GetSlicePlane().bHighResolution = TRUE;
    windows[index]->Invalidate(TRUE);
  }
  OnUpdate(nullptr, h, nullptr);
  Doc()->UpdateAllViews(AsSender(), 0x88, nullptr);
  if (h & AXIAL) NotifyCurves(h);
  return 1;
}

LRESULT CAirwaySliceView::OnNotifyImageAdded(WPARAM wParam) {
  const UINT nWnd = static_cast<UINT>(wParam & 0xFFFF);
  CPosBitmapWnd* pWnd = WindowOf(nWnd);
  if (!pWnd) return 1;
  // The point of interest in the frame of the XYZ attitude.
  const CAttitude& xyz = Doc()->GetAttitude(1);
  const C3DVectorD d = GetViewAttitude().v3dpoi - xyz.v3dvolumeCenter;
  // The offset from the volume centre is projected on the right, fore and up axes, scaled, and
  // shifted so that it counts from the cuboid's corner. A point at the centre of a cuboid with
  // sides of 200 gives (100, 100, 100).
  const C3DVectorD f = C3DVectorD(d.Dot(xyz.v3dright), d.Dot(xyz.v3dfore), d.Dot(xyz.v3dup)) * xyz.fVoxelRatio +
                       xyz.v3dcuboid / 2.0;
  const double line1 = nWnd == WND_X ? f.y : f.x;
  const double line2 = nWnd == WND_Z ? f.y : f.z;
  pWnd->SetLinePosVoxel(1, line1, TRUE);
  pWnd->SetLinePosVoxel(2, line2, TRUE);
  pWnd->SetLineStyle(3, XYZSettings().eCursorViewStyle, TRUE);
  if (nWnd == WND_Z && m_bFirstLayoutPending) {
    // Cleared before the call, so the first Z image triggers this layout once even if the layout
    // leads back here.
    m_bFirstLayoutPending = FALSE;
    UpdateScrollLayout();
  }
  return 1;
}

LRESULT CAirwaySliceView::OnRotateSlice(WPARAM wParam, LPARAM lParam) {
  const UINT nWnd = static_cast<UINT>(wParam & 0xFFFF);
  const float angle = FloatOfLParam(lParam);
  CSmartLog_ log(m_iLogChannel, L"nc68| %ls::OnRotateSlice(wpWndID = %d, lpAngle = %d)", Axis().lpszClass,
                 static_cast<int>(wParam), static_cast<int>(lParam));
  if (!m_bRotationEnabled) {
    // The rotation is refused, so the Y window's rotating state is reset in the view that owns
    // that window.
    if (Axis().nOwnWnd == WND_Y && m_pWndY) m_pWndY->m_bRotating = 0;
    return 1;
  }
  CAttitude& a = GetViewAttitude();
  const double t = angle;
  switch (nWnd) {
    case WND_Z:
      // A flipped image mirrors the turn, so the sign is reversed with it. Only fore is turned
      // about up; UpdateRight then brings the third axis into line.
      RotateVectorByQuaternion(a.v3dfore, a.bZFlipped ? -t : t, a.v3dup);
      // Normalising after each turn keeps rounding errors from building up over a long series of
      // small rotations.
      a.v3dfore = a.v3dfore.Normalized();
      a.UpdateRight();
      break;
    case WND_Y:
      RotateVectorByQuaternion(a.v3dup, -t, a.v3dfore);
      a.v3dup = a.v3dup.Normalized();
      a.UpdateRight();
      break;
    case WND_X: {
      const double turn = a.bXFlipped ? -t : t;
      // Right is the rotation axis here and stays put, so up and fore are both turned by the same
      // angle and UpdateRight is not needed.
      RotateVectorByQuaternion(a.v3dup, turn, a.v3dright);
      RotateVectorByQuaternion(a.v3dfore, turn, a.v3dright);
      a.v3dup = a.v3dup.Normalized();
      a.v3dfore = a.v3dfore.Normalized();
      break;
    }
    default: return 1;
  }
  OnUpdate(this, Axis().hintRotation, nullptr);
  Doc()->UpdateAllViews(AsSender(), 0xF0, nullptr);
  return 1;
}

LRESULT CAirwaySliceView::OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam) {
  CAttitude& a = GetViewAttitude();
  // The attitude's own side limits.
  const double lo = a.dMinCuboidSize, hi = a.dMaxCuboidSize;
  // Equal limits mean the size is fixed, and the message is ignored.
  if (std::fabs(hi - lo) < 1e-6) return 1;
  // The cast to int recovers a negative step. A side of 300 with a step of -20 and limits 100 and
  // 400 becomes 280. std::clamp requires its lower bound not to exceed the upper, hence min and
  // max on the limits.
  const double s = std::clamp(a.v3dcuboid.z + static_cast<double>(static_cast<int>(lParam)), std::min(lo, hi),
                              std::max(lo, hi));
  // Intermediate steps that change nothing are dropped, but wParam 0 always continues, so its 0xF0
  // update runs even when the size is already right.
  if (wParam != 0 && std::fabs(s - a.v3dcuboid.z) < 1e-6) return 1;
  a.v3dcuboid = C3DVectorD(s, s, s);
  LPARAM h = 0x101F0;
  if (wParam == 0) {
    h = 0xF0;
    if (!HasOwnAttitude()) NotifyCurves(0xF4);
  }
  OnUpdate(nullptr, h, nullptr);
  return 1;
}

// ---- the splitter ----

void CAirwaySliceView::OnLButtonDown(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  // A press that misses the splitter bars is left to the base view.
  if (m_Splitter.BeginDrag(*this, point, client) == CQuadSplitter::HIT_NONE) CBaseView::OnLButtonDown(nFlags, point);
}

void CAirwaySliceView::OnMouseMove(UINT nFlags, CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"OqpE| %ls::OnMouseMove(0x%02x, (%5d,%5d))", Axis().lpszClass, nFlags,
                 static_cast<int>(point.x), static_cast<int>(point.y));
  CRect client;
  GetClientRect(&client);
  // The size test keeps DragTo from working with an empty client area. UpdateWindow then makes the
  // new layout visible during the drag.
  if ((nFlags & MK_LBUTTON) && client.Width() > 0 && client.Height() > 0 && m_Splitter.DragTo(point, client)) {
    LayoutWindows(client.Width(), client.Height());
    UpdateWindow();
    return;
  }
  m_Splitter.SetHitCursor(m_Splitter.HitTest(point, client));
  CBaseView::OnMouseMove(nFlags, point);
}

void CAirwaySliceView::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!m_Splitter.EndDrag(*this)) CBaseView::OnLButtonUp(nFlags, point);
}

void CAirwaySliceView::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  double x = 0, y = 0;
  // Tomosynthesis volumes take the reset position from the attitude; otherwise x and y go in as 0.
  if (ViewerGlobals().volume.m_bIsTomosynthesis && Doc()) TomosynthesisLayoutPosition(Doc()->GetAttitude(m_iAttitudeIndex), x, y);
  if (m_Splitter.ResetAt(*this, point, client, x, y) == CQuadSplitter::HIT_NONE) {
    CBaseView::OnLButtonDblClk(nFlags, point);
    return;
  }
  LayoutWindows(client.Width(), client.Height());
  Invalidate(TRUE);
}

BOOL CAirwaySliceView::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(client, 0);
  // Drawn after the fill, which would otherwise cover the bars.
  if (m_Splitter.m_bEnabled) m_Splitter.DrawBars(pDC, client);
  return FALSE;
}
