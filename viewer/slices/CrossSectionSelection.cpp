// The cross-section view's interaction: the current cross-section and the selection by mouse, keys
// and wheel, and the commands that change the curve's cross-section parameters.
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/slices/CrossSectionHints.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/SliceValueMenus.h"

using namespace xsec;

namespace {
// Values closer than this count as equal, so a number that comes back from a control slightly
// rounded doesn't set off another update.
constexpr double kTolerance = 1e-6;
}

// The selection and the current index live in the curve; the pivot of a range lives in this view.
// With bNotify FALSE the caller has to notify the views itself once its other changes are made.
void CCrossSectionView::ClearSelection(BOOL bNotify) {
  if (CCurveData* pCurve = GetCurve()) pCurve->SetSelectedCrossSections(nullptr, 0, bNotify);
}

void CCrossSectionView::SetCurrent(int index) {
  if (CCurveData* pCurve = GetCurve()) pCurve->SetCurrentCrossSection(index, TRUE);
}

// Returns a copy, so callers can go on while the curve's selection changes. Without a curve it is
// empty and *pbAdded is false.
std::vector<int> CCrossSectionView::SelectedWithCurrent(BOOL bAddCurrent, bool* pbAdded) const {
  std::vector<int> indexes;
  bool bAdded = false;
  if (const CCurveData* pCurve = GetCurve()) {
    indexes.assign(pCurve->m_setSelectedCrossSections.begin(), pCurve->m_setSelectedCrossSections.end());
    const int current = pCurve->m_iCurrentCrossSection;
    if (bAddCurrent && current >= 0 && !pCurve->m_setSelectedCrossSections.count(current)) {
      // Inserting at the upper bound keeps the order ascending: {2, 5} with 3 as the current one
      // becomes {2, 3, 5}. The count test above prevents a duplicate.
      indexes.insert(std::upper_bound(indexes.begin(), indexes.end(), current), current);
      bAdded = true;
    }
  }
  if (pbAdded) *pbAdded = bAdded;
  return indexes;
}

// ---- mouse ----

LRESULT CCrossSectionView::OnSelectXSection(WPARAM wParam, LPARAM lParam) {
  CCurveData* pCurve = GetCurve();
  const int index = static_cast<int>(wParam);
  CCSBitmapWnd* pWnd = GetWindow(index);
  if (!pCurve || !pWnd) return 1;
  const UINT keys = static_cast<UINT>(lParam);
  const int current = pCurve->m_iCurrentCrossSection;
  if ((keys & MK_LBUTTON) && (keys & MK_SHIFT)) {
    ClearSelection(FALSE);
    // The first range starts at the current cross-section; later ones keep the pivot they have.
    // With the pivot at 3, a Shift click on 6 selects 3 to 6, and the next one on 1 selects 1 to
    // 3.
    if (m_pairXSecPivot.second < 0 && GetWindow(current)) m_pairXSecPivot.second = current;
    const std::pair<int, int> pivot = m_pairXSecPivot;
    if (GetWindow(pivot.second) && index != pivot.second) {
      for (int i = std::min(index, pivot.second); i <= std::max(index, pivot.second); ++i)
        pCurve->SelectCrossSection(i, FALSE);
      // The loop selects without notifying, so the views update once for the range and not once
      // for each cross-section.
      pCurve->NotifyViews(nullptr, CURVE_SELECTION, WPARAM(0));
    }
    SetCurrent(index);
    // Written back so that the fixed end of the range survives whatever SetCurrent does to the
    // pivot.
    m_pairXSecPivot = pivot;
  } else if ((keys & MK_LBUTTON) && (keys & MK_CONTROL)) {
    if (pCurve->m_setSelectedCrossSections.count(index)) {
      pCurve->DeselectCrossSection(index, TRUE);
      return 1;
    }
    // True for a Ctrl click on the current cross-section while nothing is selected: it counts as
    // chosen without being in the set, so this click has to take it out.
    const bool q = index == current && pCurve->m_setSelectedCrossSections.empty();
    const bool bStrip = IsStrip();
    // In the grid, a current cross-section that is also the pivot joins the set before the new
    // one. With 4 current and nothing selected, a Ctrl click on 7 gives {4, 7}, not {7} alone.
    if (current == m_pairXSecPivot.second && m_pairXSecPivot.first == 0 && !bStrip && current >= 0)
      pCurve->SelectCrossSection(current, FALSE);
    pCurve->SelectCrossSection(index, q ? FALSE : TRUE);
    SetCurrent(index);
    if (bStrip || !q) return 1;
    pCurve->DeselectCrossSection(index, TRUE);
    // Marks the current cross-section as taken out, so CopyOrDragSet no longer adds it to an empty
    // selection.
    m_pairXSecPivot.first = 1;
    pWnd->SetSelectionState(FALSE, FALSE, FALSE);
    Invalidate();
  } else if ((keys & MK_LBUTTON) || (keys & MK_RBUTTON)) {
    // A right click inside the selection leaves it alone, so that the context menu can act on all
    // of it. Elsewhere it selects as a plain left click does.
    if (!(keys & MK_LBUTTON) && pCurve->m_setSelectedCrossSections.count(index)) return 1;
    ClearSelection(TRUE);
    SetCurrent(index);
    pWnd->SetSelectionState(TRUE, FALSE, FALSE);
  }
  return 1;
}

void CCrossSectionView::OnLButtonDown(UINT nFlags, CPoint point) {
  // A press that reaches the view itself, and not an image's OnSelectXSection, drops the selection
  // but leaves the current cross-section as it is.
  ClearSelection(TRUE);
  CBaseView::OnLButtonDown(nFlags, point);
}

void CCrossSectionView::OnRButtonDown(UINT nFlags, CPoint point) {
  if (Doc()) Doc()->SetToolMode(1, 0);
  CBaseView::OnRButtonDown(nFlags, point);
}

BOOL CCrossSectionView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  CCurveData* pCurve = GetCurve();
  if (m_vImage.empty() || !pCurve) return CBaseView::OnMouseWheel(nFlags, zDelta, pt);
  if (!IsStrip()) {
    // The grid scrolls as a scroll view does: three lines of a tenth of the client a notch.
    CRect client;
    GetClientRect(&client);
    const int line = std::max(1, client.Height() / 10);
    // A notch is 120. With a client 600 high a line is 60, so one notch up gives -180; smaller
    // deltas scroll in proportion.
    const int dy = -zDelta * 3 * line / 120;
    return dy != 0 && OnScrollBy(CSize(0, dy), TRUE);
  }
  // In the strip only every second wheel event steps, as the flag flips at each one. The step goes
  // by the sign of zDelta, not its size, and stops at the first and last image.
  if (m_bWheelStep && zDelta != 0) {
    const int current = pCurve->m_iCurrentCrossSection;
    const int target = zDelta > 0 ? std::max(0, current - 1) : std::min(GetWindowCount() - 1, current + 1);
    if (target != current) SetCurrent(target);
    ScrollToCurrent(0, 0);
  }
  m_bWheelStep = !m_bWheelStep;
  Invalidate();
  return TRUE;
}

// ---- keys ----

void CCrossSectionView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
  const bool bShift = modifiers & Qt::ShiftModifier, bControl = modifiers & Qt::ControlModifier;
  UINT id = 0;
  switch (nChar) {
    case VK_HOME: id = bShift ? ID_RANGE_FIRST : ID_FIRST; break;
    case VK_END: id = bShift ? ID_RANGE_LAST : ID_LAST; break;
    case VK_RIGHT: id = bShift ? ID_RANGE_NEXT : ID_NEXT; break;
    case VK_LEFT: id = bShift ? ID_RANGE_PREVIOUS : ID_PREVIOUS; break;
    case VK_DOWN: id = bShift ? ID_RANGE_ROW_DOWN : ID_ROW_DOWN; break;
    case VK_UP: id = bShift ? ID_RANGE_ROW_UP : ID_ROW_UP; break;
    case 'A': id = bControl ? ID_SELECT_ALL : 0; break;
    default: break;
  }
  if (id)
    OnCmdMsg(id, CN_COMMAND, nullptr);
  else
    CBaseView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// With CN_COMMAND, a non-null pExtra makes the call a question: it must point to a bool, which is
// set to true when the command is known here, and nothing is run. The view's own commands come
// first, then the two routers, then the base class.
BOOL CCrossSectionView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nCode == CN_COMMAND) {
    using Handler = void (CCrossSectionView::*)();
    static constexpr struct {
      UINT id;
      Handler handler;
    } kCommands[] = {{ID_SELECT_ALL, &CCrossSectionView::OnSelectAll},
                     {ID_FIRST, &CCrossSectionView::OnFirst},
                     {ID_LAST, &CCrossSectionView::OnLast},
                     {ID_NEXT, &CCrossSectionView::OnNext},
                     {ID_PREVIOUS, &CCrossSectionView::OnPrevious},
                     {ID_ROW_DOWN, &CCrossSectionView::OnRowDown},
                     {ID_ROW_UP, &CCrossSectionView::OnRowUp},
                     {ID_RANGE_FIRST, &CCrossSectionView::OnRangeFirst},
                     {ID_RANGE_LAST, &CCrossSectionView::OnRangeLast},
                     {ID_RANGE_NEXT, &CCrossSectionView::OnRangeNext},
                     {ID_RANGE_PREVIOUS, &CCrossSectionView::OnRangePrevious},
                     {ID_RANGE_ROW_DOWN, &CCrossSectionView::OnRangeRowDown},
                     {ID_RANGE_ROW_UP, &CCrossSectionView::OnRangeRowUp},
                     {ID_FLIP_HORIZONTALLY, &CCrossSectionView::OnFlipHorizontally},
                     {ID_COPY_SELECTED, &CCrossSectionView::OnCopySelected},
                     {ID_ADD_IMPLANT, &CCrossSectionView::OnAddImplant},
                     {kThicknessGallery, &CCrossSectionView::OnThicknessGallery},
                     {kThicknessCustom, &CCrossSectionView::OnCustomThickness},
                     {kVisibleGallery, &CCrossSectionView::OnVisibleGallery},
                     {kVisibleCustom, &CCrossSectionView::OnCustomVisible},
                     {kImplantFavourites, &CCrossSectionView::OnGalleryImplantFavouritesCommand}};
    for (const auto& c : kCommands)
      if (c.id == nID) {
        if (pExtra)
          *static_cast<bool*>(pExtra) = true;
        else
          (this->*c.handler)();
        return TRUE;
      }
    if (nID == 32890 || nID == 33233 || nID == 32891 || nID == 33234) {
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else if (nID == 32890 || nID == 33233)
        OnSaveToDatabase();
      else
        OnExportFiles();
      return TRUE;
    }
    // The ruler ids must stay consecutive, because OnRulerPosition takes its position from the
    // distance to ID_RULER_NONE.
    if (nID >= ID_RULER_NONE && nID <= ID_RULER_TOP_RIGHT) {
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else
        OnRulerPosition(nID);
      return TRUE;
    }
  }
  if (nCode == CN_UPDATE_COMMAND_UI && pExtra && OnUpdateCommand(nID, static_cast<CCmdUI*>(pExtra))) return TRUE;
  if (RouteCrossSectionValueCommand(this, Doc(), nID, nCode, pExtra)) return TRUE;
  if (RouteCurveColourCommand(Doc(), GetCurve(), nID, nCode, pExtra)) return TRUE;
  return CBaseView::OnCmdMsg(nID, nCode, pExtra);
}

void CCrossSectionView::OnSelectAll() {
  CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  for (int i = 0; i < GetWindowCount(); ++i) pCurve->SelectCrossSection(i, FALSE);
  // One notification for the whole loop, which selects silently.
  pCurve->NotifyViews(nullptr, CURVE_SELECTION, WPARAM(0));
  OnUpdate(nullptr, CURRENT_XSEC | SET | XSECTION, nullptr);
}

// The step and range commands pass -1 or one past the end and leave the refusal to this test, so
// GetWindow has to give null for such numbers.
bool CCrossSectionView::IsValidTarget(int index) const { return GetWindow(index) != nullptr; }

void CCrossSectionView::AfterStep(int target) {
  if (IsStrip())
    ScrollToCurrent(0, 0);
  else
    ScrollIntoView(target);
}

// The selection goes even when the target is refused: the next key on the last cross-section
// clears it and leaves the current one where it is. The strip is scrolled to the current one in
// either case.
void CCrossSectionView::StepTo(int target) {
  ClearSelection(TRUE);
  if (IsValidTarget(target)) {
    SetCurrent(target);
    if (!IsStrip()) ScrollIntoView(target);
  }
  if (IsStrip()) ScrollToCurrent(0, 0);
}

void CCrossSectionView::OnFirst() { StepTo(0); }

void CCrossSectionView::OnLast() {
  const int n = GetWindowCount();
  // With fewer than two images the target is -1, so the selection is cleared and the current one
  // stays.
  StepTo(n >= 2 ? n - 1 : -1);
}

void CCrossSectionView::OnNext() {
  if (const CCurveData* pCurve = GetCurve()) StepTo(pCurve->m_iCurrentCrossSection + 1);
}

void CCrossSectionView::OnPrevious() {
  if (const CCurveData* pCurve = GetCurve()) StepTo(pCurve->m_iCurrentCrossSection - 1);
}

void CCrossSectionView::OnRowDown() {
  const CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  if (IsStrip())
    ScrollToCurrent(0, 0);
  else
    StepTo(pCurve->m_iCurrentCrossSection + m_nColumns);
}

void CCrossSectionView::OnRowUp() {
  const CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  if (IsStrip())
    ScrollToCurrent(0, 0);
  else
    StepTo(pCurve->m_iCurrentCrossSection - m_nColumns);
}

// Range forms: the numbers from the pivot to the target selected, the target current, the pivot kept.
void CCrossSectionView::RangeTo(int target, bool bSelectPivotAlone) {
  CCurveData* pCurve = GetCurve();
  if (!pCurve || !IsValidTarget(target)) return;
  ClearSelection(FALSE);
  if (m_pairXSecPivot.second < 0 && IsValidTarget(pCurve->m_iCurrentCrossSection))
    m_pairXSecPivot.second = pCurve->m_iCurrentCrossSection;
  const std::pair<int, int> pivot = m_pairXSecPivot;
  if (pivot.second >= 0) {
    if (target != pivot.second)
      for (int i = std::min(target, pivot.second); i <= std::max(target, pivot.second); ++i)
        pCurve->SelectCrossSection(i, FALSE);
    else if (bSelectPivotAlone)
      pCurve->SelectCrossSection(pivot.second, FALSE);
  }
  SetCurrent(target);
  // The pivot is restored twice, since both SetCurrent and NotifyViews could move it. It has to be
  // right while the views are notified and again afterwards, or the next range would start from
  // the wrong end.
  m_pairXSecPivot = pivot;
  pCurve->NotifyViews(nullptr, CURVE_SELECTION, WPARAM(0));
  m_pairXSecPivot = pivot;
  AfterStep(target);
}

void CCrossSectionView::OnRangeFirst() { RangeTo(0, false); }

void CCrossSectionView::OnRangeLast() { RangeTo(GetWindowCount() - 1, false); }

void CCrossSectionView::OnRangeNext() {
  if (const CCurveData* pCurve = GetCurve()) RangeTo(pCurve->m_iCurrentCrossSection + 1, false);
}

void CCrossSectionView::OnRangePrevious() {
  const CCurveData* pCurve = GetCurve();
  if (pCurve && pCurve->m_iCurrentCrossSection > 0) RangeTo(pCurve->m_iCurrentCrossSection - 1, false);
}

void CCrossSectionView::OnRangeRowDown() {
  const CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  if (IsStrip()) {
    ScrollToCurrent(0, 0);
    return;
  }
  // Clamped, unlike OnRowDown, so the range reaches the last image: with 10 images in 4 columns,
  // down from 7 extends it to 9.
  RangeTo(std::min(pCurve->m_iCurrentCrossSection + m_nColumns, GetWindowCount() - 1), true);
}

void CCrossSectionView::OnRangeRowUp() {
  const CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  if (IsStrip()) {
    ScrollToCurrent(0, 0);
    return;
  }
  // Clamped to the first image: from 2 with 4 columns the target is 0, not -2.
  RangeTo(std::max(pCurve->m_iCurrentCrossSection - m_nColumns, 0), false);
}

// ---- commands ----

void CCrossSectionView::OnRulerPosition(UINT nID) {
  CCrossSectionImageData* pData = GetCrossSectionImageData();
  CCurveData* pCurve = GetCurve();
  if (!pData) return;
  // The position belongs to the image data and is set even without a curve; the curve is needed
  // only to tell the views.
  pData->SetRulerPosition(static_cast<int>(nID - ID_RULER_NONE));
  if (pCurve) pCurve->NotifyViews(nullptr, RULER_CHANGED | UPDATE_CONTROLS | XSECTION, WPARAM(0));
}

void CCrossSectionView::OnFlipHorizontally() {
  CCurveData* pCurve = GetCurve();
  if (!pCurve) return;
  pCurve->m_bCrossSectionNormalReversed = !pCurve->m_bCrossSectionNormalReversed;
  // Cleared silently, because the notification that follows makes the views render anew anyway.
  ClearSelection(FALSE);
  pCurve->NotifyViews(nullptr, SPLINE | RENDER | XSECTION, WPARAM(0));
}

void CCrossSectionView::SetThickness(double value) {
  CCrossSectionImageData* pData = GetCrossSectionImageData();
  // An unchanged thickness stops here, before any view is updated.
  if (!pData || std::fabs(value - pData->GetThickness()) < kTolerance) return;
  pData->SetThickness(value);
  if (Doc()) Doc()->UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
  OnUpdate(nullptr, RENDER | XSECTION, nullptr);
}

// Has an effect in the strip only. The count is cut to a whole number, raised to at least 1 and
// made odd, so that the strip has a middle: 4 becomes 5, 7.9 becomes 7 and 0.5 becomes 1.
void CCrossSectionView::SetVisibleCount(double value, BOOL bCustom) {
  CCurveData* pCurve = GetCurve();
  if (!pCurve || !IsStrip()) return;
  const double current = pCurve->m_iCrossSectionNum;
  // A custom value must match exactly to be ignored; one from the gallery may differ by the
  // tolerance.
  if (bCustom ? value == current : std::fabs(value - current) < kTolerance) return;
  int count = std::max(1, static_cast<int>(value));
  if (count % 2 == 0) ++count;
  pCurve->m_iCrossSectionNum = count;
  pCurve->NotifyViews(nullptr, FIXED_SCALE | UPDATE_CONTROLS, WPARAM(0));
}

// 7 passes, while 8, 7.5 and -3 fail. The message is written only on failure, so the caller's
// string is otherwise unchanged.
BOOL CCrossSectionView::IsValidVisibleCount(double value, std::wstring* pMessage) {
  const bool bOdd = value >= 1 && std::floor(value) == value && static_cast<long long>(value) % 2 == 1;
  if (!bOdd && pMessage) *pMessage = L"Please enter odd numbers only.";
  return bOdd ? TRUE : FALSE;
}

// Uses the point stored by OnContextMenu and the window of the current cross-section. A null pUid
// comes from the plain add command, a set one from the favourites gallery.
void CCrossSectionView::PlaceImplantAtContextPoint(const std::wstring* pUid) {
  CCurveData* pCurve = GetCurve();
  CCSBitmapWnd* pWnd = pCurve ? GetWindow(pCurve->m_iCurrentCrossSection) : nullptr;
  if (!pWnd || !Doc()) return;
  CPoint point = m_ptContextMenu;
  ScreenToClient(&point);
  CPoint origin(0, 0);
  pWnd->ClientToScreen(&origin);
  ScreenToClient(&origin);
  // Both points are now in the view's client coordinates, so the difference is the point inside
  // the image's window: a menu at (300, 200) over a window starting at (250, 150) gives (50, 50).
  point.x -= origin.x;
  point.y -= origin.y;
  const C3DVectorD poi = pWnd->ClientToVolume(point);
  const C3DSlicePlane& plane = pWnd->GetSlicePlane();
  Doc()->SetImplantAt(plane.vectVertical, plane.vectNormal, poi, pUid);
}

void CCrossSectionView::OnGalleryImplantFavouritesCommand() { OnGalleryImplantFavourites(TakeClickedFavourite()); }

void CCrossSectionView::OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"CCrossSectionView::OnGalleryImplantFavourites()");
  const std::wstring* pUid = ClickedImplantUid(pItem, log);
  // Without an id nothing is placed; passing the null on would act as the plain add command.
  if (pUid) PlaceImplantAtContextPoint(pUid);
}

void CCrossSectionView::OnAddImplant() { PlaceImplantAtContextPoint(nullptr); }

// ---- context menu ----

SliceMenuState CCrossSectionView::GetMenuState() const {
  SliceMenuState state = CommonSliceMenuState(m_settings, Doc());
  const CCurveData* pCurve = GetCurve();
  // A curve that exists but hasn't been calculated counts as invalid for the menu.
  state.bCurveValid = pCurve && pCurve->m_bCalculated;
  state.bCurrentValid = pCurve && GetWindow(pCurve->m_iCurrentCrossSection) != nullptr;
  state.bGrid = !IsStrip();
  return state;
}

void CCrossSectionView::OnContextMenu(CWnd*, CPoint point) {
  // A menu for an object under the point takes precedence, and the stored point then keeps its old
  // value.
  if (!m_vImage.empty() && ShowObjectContextMenu(point)) return;
  // Stored before the menu opens, because the implant commands chosen from it read this point.
  m_ptContextMenu = point;
  CSellanDoc* pDoc = Doc();
  if (CCurveData* pCurve = GetCurve(); pDoc && pCurve) pDoc->SelectObject(pCurve);
  const std::unique_ptr<CMenu> pMenu = BuildCrossSectionContextMenu(GetMenuState());
  // 0 means that nothing was chosen. SendMessage returns only after the command has run.
  if (const UINT nID = pMenu ? TrackObjectMenu(*pMenu, point) : 0) SendMessage(WM_COMMAND, nID, 0);
}
