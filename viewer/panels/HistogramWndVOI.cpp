// VOI mode of the histogram control: the selected VOI's opacity curve is grabbed by its points,
// segments or the area under it and reshaped by curve type; the wheel moves its level.
#include <algorithm>
#include <cmath>

#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/HistogramDocument.h"
#include "viewer/panels/HistogramWnd.h"

namespace {

// Highest data level a drag or the wheel may give the window level. Ramp and trapezoid ends
// dragged by a point stop here too, but a whole-curve shift limits only the level, so an end
// derived from level plus width can lie above it.
constexpr int kTopLevel = 7999;
constexpr LPARAM kHintRavoRender = 0x88;  // RAVO | RENDER


// The new values of a drag; Store writes them when they differ from the VOI's.
struct CurveEdit {
  int L, W;
  float S, Op;
  explicit CurveEdit(const CVOI2& voi)
      : L(voi.iWindowLevel), W(voi.iWindowWidth), S(voi.fWindowSharpness), Op(voi.fOpacity) {}

  // Opacity and sharpness are clamped before the comparison, so dragging further past a limit
  // counts as no change. The result matters to VOIMouseMove, which renews the drag reference and
  // the lookup table only on TRUE. Without bWithSharpness the VOI's sharpness is neither compared
  // nor written.
  BOOL Store(CVOI2& voi, bool bWithSharpness) const {
    const float op = std::clamp(Op, 0.0f, 1.0f);
    const float s = std::clamp(S, 0.0f, 1.0f);
    if (L == voi.iWindowLevel && W == voi.iWindowWidth && std::fabs(op - voi.fOpacity) < 1e-6f &&
        (!bWithSharpness || std::fabs(s - voi.fWindowSharpness) < 1e-6f))
      return FALSE;
    voi.iWindowLevel = L;
    voi.iWindowWidth = W;
    voi.fOpacity = op;
    if (bWithSharpness) voi.fWindowSharpness = s;
    return TRUE;
  }
};

void Shift(CurveEdit& e, int d) { e.L = std::clamp(e.L + d, 0, kTopLevel); }

// v held in [lo, hi], lo winning when the range is empty.
int Bound(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }

// The ends of the ramps, from the level L and width W the drag started with: a right-up ramp runs
// from L to L + W, a left-up ramp from L - W to L. Moving one end keeps the other.
void MoveRightUpLowEnd(CurveEdit& e, int L, int W, int v) {
  // Stopping one level below the high end keeps the ramp at least one level wide. With L 100, W 50
  // and v 120 the level becomes 120 and the width 30, so the high end stays at 150.
  e.L = Bound(v, 0, L + W - 1);
  e.W = L + W - e.L;
}
// At L 7999 the range is empty and its lower bound wins, which gives a width of 1 instead of 0.
void MoveRightUpHighEnd(CurveEdit& e, int L, int v) { e.W = Bound(v, L + 1, kTopLevel) - L; }
void MoveLeftUpLowEnd(CurveEdit& e, int L, int v) { e.W = L - Bound(v, 0, L - 1); }
void MoveLeftUpHighEnd(CurveEdit& e, int L, int W, int v) {
  // The low end L - W is the fixed point: L 200, W 50 and v 230 give level 230 and width 80, with
  // the low end still at 150.
  e.L = Bound(v, L - W + 1, kTopLevel);
  e.W = e.L - (L - W);
}

// A ramp grabbed by its segment 2 or 3 or inside moves whole.
void ShiftRampBody(const CVOIHitRecord& hit, CurveEdit& e, int d) {
  // A segment hit takes precedence over an inside hit, so a grab on segment 1 moves nothing even
  // when iInside is set.
  if (hit.iSegment ? hit.iSegment == 2 || hit.iSegment == 3 : hit.iInside != 0) Shift(e, d);
}

}  // namespace

// Scales the pixel by page over client width and adds the scroll position: page 1000, width 400,
// position 200 and x 100 give level 450. While the mouse is captured x can lie outside the client,
// so the result can leave the visible range and the edits must bound it.
short CHistogramWnd::PixelToLevel(int x) const {
  const int w = std::max(1, ClientWidth());
  return static_cast<short>(Round(static_cast<double>(m_iPage) * x / w) + m_iScrollPos);
}

// Opacity 1 lies at 95 % of the client height, measured from the bottom, and everything above it
// also reads 1. For a height of 200 the full mark is 190 rows, so y 105 gives 95 / 190 = 0.5.
double CHistogramWnd::PixelToOpacity(int y) const {
  const int h = ClientHeight();
  const int a = Round(0.95 * h);
  if (a <= 0) return 0.0;
  return std::clamp(static_cast<double>(std::min(h - y, a)) / a, 0.0, 1.0);
}

void CHistogramWnd::GetVOITolerances(float& tx, float& ty) const {
  const int w = ClientWidth(), h = ClientHeight();
  // The reach is 5 pixels or 1/80 of the client, whichever is larger, turned into levels.
  // Subtracting the level of pixel 0 removes the scroll position: width 800 and page 1600 give 10
  // pixels, hence 20 levels.
  tx = static_cast<float>(static_cast<short>(PixelToLevel(std::max(5, w / 80)) - PixelToLevel(0)));
  ty = static_cast<float>(PixelToOpacity(h - std::max(5, h / 80)));
}

// An active index of -1 is what marks "no drag" for the move, release and wheel handlers. Mouse
// capture is not touched here; callers that may hold it release it themselves.
void CHistogramWnd::ClearVOIDrag() {
  m_voiHit = CVOIHitRecord{};
  m_iActiveVOI = -1;
  m_sRefLevel = 0;
  m_dRefOpacity = 0.0;
}

void CHistogramWnd::SetCursorForVOIHit(const CVOIHitRecord& hit) {
  bool bHand = false;
  // The range test relies on the curve type enumerators being consecutive from RightUp to
  // LEFT_UP_FAULT.
  if (hit.iCurveType >= CVOI2::RightUp && hit.iCurveType <= CVOI2::LEFT_UP_FAULT) {
    if (hit.iPoint) {
      bHand = true;
    } else if (hit.iSegment) {
      // Segment numbers mean different parts in different curve types. In a left-up fault, for
      // instance, segment 1 sets the opacity and segment 2 shifts the curve, while a trapezoid has
      // its two slopes and its top at 2 to 4.
      const int s = hit.iSegment;
      switch (hit.iCurveType) {
        case CVOI2::Trapezoid: bHand = s >= 2 && s <= 4; break;
        case CVOI2::LEFT_UP_FAULT: bHand = s == 1 || s == 2; break;
        default: bHand = s == 2 || s == 3; break;
      }
    } else {
      bHand = hit.iInside != 0;
    }
  }
  ::SetCursor(bHand ? m_hHand : m_hDefault);
}

// Clearing first means that each early return leaves no drag behind. A hit stores the record, the
// reference point and the selected index, which together drive the following moves until the
// release.
void CHistogramWnd::VOIButtonDown(CPoint point) {
  ClearVOIDrag();
  if (!m_pDocument) return;
  CMultiVOI& vois = m_pDocument->GetVOIs();
  if (vois.GetCount() == 0) return;
  const short level = PixelToLevel(point.x);
  const double opacity = PixelToOpacity(point.y);
  float tx = 0, ty = 0;
  GetVOITolerances(tx, ty);
  const int sel = vois.GetSelectedIndex();
  m_voiHit = vois.HitTest(sel, level, static_cast<float>(opacity), tx, ty);
  if (m_voiHit.iPoint || m_voiHit.iSegment || m_voiHit.iInside) {
    m_sRefLevel = level;
    m_dRefOpacity = opacity;
    m_iActiveVOI = sel;
    // Capture keeps moves and the button release coming when the pointer leaves the control during
    // the drag.
    SetCapture();
  } else {
    ClearVOIDrag();
  }
  SetCursorForVOIHit(m_voiHit);
}

void CHistogramWnd::VOIMouseMove(UINT nFlags, CPoint point) {
  if (!m_pDocument) return;
  CMultiVOI& vois = m_pDocument->GetVOIs();
  const short level = PixelToLevel(point.x);
  const double opacity = PixelToOpacity(point.y);
  // The button flag alone is not enough: a press that hit nothing leaves the index at -1, and such
  // a move is treated as hovering.
  if ((nFlags & MK_LBUTTON) && m_iActiveVOI >= 0) {
    if (static_cast<std::size_t>(m_iActiveVOI) >= vois.GetCount()) {
      // The list lost the entry meanwhile: the drag ends without change.
      ClearVOIDrag();
      if (GetCapture() == this) ReleaseCapture();
      ::SetCursor(m_hDefault);
      return;
    }
    if (level != m_sRefLevel || std::fabs(opacity - m_dRefOpacity) >= 1e-6) {
      BOOL bChanged = FALSE;
      switch (m_voiHit.iCurveType) {
        case CVOI2::RightUp: bChanged = DragRightUp(level, opacity); break;
        case CVOI2::LeftUp: bChanged = DragLeftUp(level, opacity); break;
        case CVOI2::Trapezoid: bChanged = DragTrapezoid(level, opacity); break;
        case CVOI2::RIGHT_UP_FAULT: bChanged = DragRightUpFault(level, opacity); break;
        case CVOI2::LEFT_UP_FAULT: bChanged = DragLeftUpFault(level, opacity); break;
        default: break;
      }
      // The reference advances only with an applied change, so the next step's level difference
      // counts from the last applied position. A refused step is not lost but stays part of the
      // next difference.
      if (bChanged) {
        m_sRefLevel = level;
        m_dRefOpacity = opacity;
        m_pDocument->ApplyVOILut(FALSE, m_pDocument->GetVolumeDisplayType() == 0);
      }
    }
    // The record from the press is used, not a new hit test, so the cursor holds steady even when
    // the pointer runs ahead of a curve stopped at its limit.
    SetCursorForVOIHit(m_voiHit);
    return;
  }
  float tx = 0, ty = 0;
  GetVOITolerances(tx, ty);
  SetCursorForVOIHit(vois.HitTest(vois.GetSelectedIndex(), level, static_cast<float>(opacity), tx, ty));
}

void CHistogramWnd::VOIButtonUp() {
  // The index has to be read before ClearVOIDrag resets it. The moves only renew the lookup table;
  // the other views and the modified flag wait for this point.
  if (m_iActiveVOI >= 0 && m_pDocument) {
    m_pDocument->UpdateAllViews(kHintRavoRender);
    m_pDocument->SetModifiedFlag(TRUE);
  }
  ClearVOIDrag();
  if (GetCapture() == this) ReleaseCapture();
}

void CHistogramWnd::VOIWheel(double dNotches) {
  if (!m_pDocument) return;
  CMultiVOI& vois = m_pDocument->GetVOIs();
  // During a drag the wheel acts on the dragged VOI, even if the selection has changed since the
  // press.
  const int index = m_iActiveVOI >= 0 ? m_iActiveVOI : vois.GetSelectedIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= vois.GetCount()) return;
  const int d = Round(dNotches * m_pDocument->GetWindowLevelStep());
  // Turns that round to less than one level are dropped, not accumulated.
  if (d == 0) return;
  CVOI2& voi = vois[static_cast<std::size_t>(index)];
  const int level = std::clamp(voi.iWindowLevel + d, 0, kTopLevel);
  if (level == voi.iWindowLevel) return;
  voi.iWindowLevel = level;
  m_pDocument->ApplyVOILut(TRUE, m_pDocument->GetVolumeDisplayType() == 0);
  m_pDocument->SetModifiedFlag(TRUE);
}

namespace {

// The dragged VOI, or null when the index left the list.
CVOI2* ActiveVOI(IHistogramDocument* pDoc, int index) {
  if (!pDoc || index < 0) return nullptr;
  CMultiVOI& vois = pDoc->GetVOIs();
  return static_cast<std::size_t>(index) < vois.GetCount() ? &vois[static_cast<std::size_t>(index)] : nullptr;
}

// Runs edit(e, L, W) on the dragged VOI's values (L and W as the drag step started) and stores
// them; FALSE when no VOI is dragged or nothing changed.
template <class Edit>
BOOL EditActiveVOI(IHistogramDocument* pDoc, int index, bool bWithSharpness, Edit edit) {
  CVOI2* pVoi = ActiveVOI(pDoc, index);
  if (!pVoi) return FALSE;
  CurveEdit e(*pVoi);
  // L and W go in as copies, so the edit can overwrite e.L and still compute the width from the
  // old values.
  edit(e, e.L, e.W);
  return e.Store(*pVoi, bWithSharpness);
}

}  // namespace

// A grabbed point goes to the mouse level v and, for point 3, to the opacity y itself, while the
// body moves by the difference d from the reference, which keeps the grabbed spot under the
// pointer.
BOOL CHistogramWnd::DragRightUp(short v, double y) {
  const int d = v - m_sRefLevel;
  return EditActiveVOI(m_pDocument, m_iActiveVOI, false, [&](CurveEdit& e, int L, int W) {
    if (m_voiHit.iPoint) {
      switch (m_voiHit.iPoint) {
        case 2: MoveRightUpLowEnd(e, L, W, v); break;
        case 3: MoveRightUpHighEnd(e, L, v); e.Op = static_cast<float>(y); break;
        case 4: MoveRightUpHighEnd(e, L, v); break;
        default: break;
      }
    } else {
      ShiftRampBody(m_voiHit, e, d);
    }
  });
}

// Mirror of DragRightUp: the level is the high end here, so points 2 and 3 change only the width
// at the low end, and point 4 changes level and width together.
BOOL CHistogramWnd::DragLeftUp(short v, double y) {
  const int d = v - m_sRefLevel;
  return EditActiveVOI(m_pDocument, m_iActiveVOI, false, [&](CurveEdit& e, int L, int W) {
    if (m_voiHit.iPoint) {
      switch (m_voiHit.iPoint) {
        case 2: MoveLeftUpLowEnd(e, L, v); break;
        case 3: MoveLeftUpLowEnd(e, L, v); e.Op = static_cast<float>(y); break;
        case 4: MoveLeftUpHighEnd(e, L, W, v); break;
        default: break;
      }
    } else {
      ShiftRampBody(m_voiHit, e, d);
    }
  });
}

BOOL CHistogramWnd::DragTrapezoid(short v, double y) {
  const int d = v - m_sRefLevel;
  return EditActiveVOI(m_pDocument, m_iActiveVOI, true, [&](CurveEdit& e, int L, int W) {
    // The trapezoid is symmetric about L with base width W, and the sharpness is the ratio of top
    // to base. L 1000, W 400 and S 0.5 give a top of t = 200 levels, from 900 to 1100.
    const int t = Round(static_cast<float>(W) * e.S);
    const int ht = t / 2;  // t and W are not negative here
    const int hw = W / 2;
    auto quotient = [](int num, int den) { return den != 0 ? static_cast<float>(num) / static_cast<float>(den) : 0.0f; };
    if (m_voiHit.iPoint) {
      switch (m_voiHit.iPoint) {
        case 2: {
          // The base end must stay outside the top, here at 899 or below. Dragging it to 700 makes
          // W 600 and S 200 / 600, about 0.33, so the top keeps its 200 levels while the other
          // base end mirrors to 1300.
          const int vv = Bound(v, 0, L - ht - 1);
          e.W = 2 * (L - vv);
          e.S = quotient(t, e.W);
          break;
        }
        case 3: {
          // The top corner stays between the base end and the centre. At 950 the sharpness becomes
          // 100 / 400 = 0.25, the base is unchanged and the opposite corner moves to 1050.
          const int vv = Bound(v, L - hw + 1, L - 1);
          e.S = quotient(2 * (L - vv), W);
          e.Op = static_cast<float>(y);
          break;
        }
        case 4: {
          const int vv = Bound(v, L + 1, L + hw - 1);
          e.S = quotient(2 * (vv - L), W);
          e.Op = static_cast<float>(y);
          break;
        }
        case 5: {
          const int vv = Bound(v, L + ht + 1, kTopLevel);
          e.W = 2 * (vv - L);
          e.S = quotient(t, e.W);
          break;
        }
        default: break;
      }
    } else if (m_voiHit.iSegment) {
      switch (m_voiHit.iSegment) {
        case 2:
          // Base and top shrink by the same 2 * d, so the slope moves parallel to itself: d 30
          // gives W 340 and a top of 140. The guard keeps the top wider than zero; a step that
          // would close it is refused.
          if (d < ht) {
            e.W = W - 2 * d;
            e.S = quotient(t - 2 * d, e.W);
          }
          break;
        case 3: e.Op = static_cast<float>(y); break;
        case 4:
          // On the falling side a move to the right widens the curve, so the signs are reversed
          // and the limit applies to leftward moves.
          if (-d < ht) {
            e.W = W + 2 * d;
            e.S = quotient(t + 2 * d, e.W);
          }
          break;
        default: break;
      }
    } else if (m_voiHit.iInside) {
      Shift(e, d);
    }
  });
}

BOOL CHistogramWnd::DragRightUpFault(short v, double y) {
  const int d = v - m_sRefLevel;
  return EditActiveVOI(m_pDocument, m_iActiveVOI, false, [&](CurveEdit& e, int L, int W) {
    if (m_voiHit.iPoint) {
      switch (m_voiHit.iPoint) {
        case 2: MoveRightUpLowEnd(e, L, W, v); break;
        case 3: MoveRightUpHighEnd(e, L, v); e.Op = static_cast<float>(y); break;
        default: break;
      }
    } else if (m_voiHit.iSegment) {
      // Unlike in DragRightUp, only segment 2 shifts the curve; segment 3 changes the opacity
      // alone and leaves the level as it is.
      if (m_voiHit.iSegment == 2) Shift(e, d);
      if (m_voiHit.iSegment == 3) e.Op = static_cast<float>(y);
    } else if (m_voiHit.iInside) {
      Shift(e, d);
    }
  });
}

BOOL CHistogramWnd::DragLeftUpFault(short v, double y) {
  const int d = v - m_sRefLevel;
  return EditActiveVOI(m_pDocument, m_iActiveVOI, false, [&](CurveEdit& e, int L, int W) {
    if (m_voiHit.iPoint) {
      switch (m_voiHit.iPoint) {
        // Point numbers are one lower than in DragLeftUp: point 2 carries low end and opacity,
        // point 3 the high end.
        case 2: MoveLeftUpLowEnd(e, L, v); e.Op = static_cast<float>(y); break;
        case 3: MoveLeftUpHighEnd(e, L, W, v); break;
        default: break;
      }
    } else if (m_voiHit.iSegment) {
      switch (m_voiHit.iSegment) {
        case 1: e.Op = static_cast<float>(y); break;
        case 2: Shift(e, d); break;
        // This segment places the high end at the mouse level itself, as point 3 does, instead of
        // moving it by the difference d.
        case 3: MoveLeftUpHighEnd(e, L, W, v); break;
        default: break;
      }
    } else if (m_voiHit.iInside) {
      Shift(e, d);
    }
  });
}
