// The TMJ axial view: both joint curves, the other side kept in step, mid-sagittal lines.
#include "viewer/slices/TMJAxialView.h"

#include <algorithm>
#include <cstring>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/slices/CrossSectionHints.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceViewSettings.h"

IMPLEMENT_DYNCREATE(CTMJAxialView, CView)

namespace {

using xsec::AXIAL, xsec::RENDER, xsec::FILTER_IMAGES;
constexpr const wchar_t* kTMJ1 = L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598";
constexpr const wchar_t* kTMJ2 = L"TMJ2_F87EE623-FA54-410e-85AD-818DC7245CA6";

}  // namespace

// The curve key names the first joint alone; the methods below reach both joints through
// m_listCurves, which OnInitialUpdate fills.
CTMJAxialView::CTMJAxialView() {
  CSmartLog_ log("Orvella", L"CTMJAxialView::CTMJAxialView()");
  m_pWnd = nullptr;
  m_iOwnAttitude = 4;
  m_strCurveKey = kTMJ1;
  m_strImageFilterKey = L"XYZImageFilters";
  m_dwWndFlags = WF_TMJ_CURVES;
}

// A curve counts from its second point on, since one point gives no line. Null is accepted, so
// callers pass the result of Curve() unchecked.
bool CTMJAxialView::IsValid(const CCurveData* pCurve) { return pCurve && pCurve->GetPointCount() > 1; }

CCurveData* CTMJAxialView::Curve(int i) const {
  return i < static_cast<int>(m_listCurves.size()) ? m_listCurves[static_cast<std::size_t>(i)] : nullptr;
}

// The first joint wins when both curves are valid. Null makes the depth and zoom handlers fall
// back to the plain axial behaviour.
CCurveData* CTMJAxialView::GetValidCurve() const {
  if (IsValid(Curve(0))) return Curve(0);
  if (IsValid(Curve(1))) return Curve(1);
  return nullptr;
}

void CTMJAxialView::OnInitialUpdate() {
  CBaseView::OnInitialUpdate();
  if (CSellanDoc* pDoc = Doc()) {
    TakeDocumentSettings(*pDoc, m_settings);
    m_nSettingsRead = pDoc->GetViewSettingsReads();
    m_strNamingFormat = ReadImagesNamingFormat(L"Axial");
    for (const wchar_t* key : {kTMJ1, kTMJ2})
      if (CCurveData* pCurve = pDoc->GetCurveData(key)) m_listCurves.push_back(pCurve);
  }
  // Registration is what lets a curve's NotifyViews reach this view, so an edit made in another
  // pane arrives in OnUpdate.
  for (CCurveData* pCurve : m_listCurves) pCurve->RegisterView(this);
}

// Needs a document, which both callers have made sure of. Without both the cross-section and the
// panorama data the vectors stay as they were, yet the selection is still cleared and the views
// are still told. The vectors come first so that the notified views draw from the new ones. A zero
// lSecond means there is no second hint.
void CTMJAxialView::RecomputeCurve(CCurveData* pCurve, LPARAM lFirst, LPARAM lSecond) {
  CSellanDoc* pDoc = Doc();
  const CCrossSectionImageData* pXSec = pDoc->GetCrossSectionImageData(pCurve->uid);
  const CPanoramaImageData* pPan = pDoc->GetPanoramaImageData(pCurve->uid);
  if (pXSec && pPan) pCurve->CalculateVectors(*pXSec, *pPan);
  pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
  pCurve->NotifyViews(this, lFirst, WPARAM(0));
  if (lSecond) pCurve->NotifyViews(this, lSecond, WPARAM(0));
}

void CTMJAxialView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) {
  // Hints are 32-bit flags; the mask drops the upper half that sign extension would fill in a
  // 64-bit LPARAM.
  std::uint64_t hint = static_cast<std::uint64_t>(lHint) & 0xFFFFFFFFull;
  CSmartLog_ log(m_iLogChannel, L"CTMJAxialView::OnUpdate(Sender=%u, %hs, pHint=0x%x)",
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pSender)), FormatUpdateHint(lHint).c_str(),
                 static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pHint)));
  CSellanDoc* pDoc = Doc();
  // The view ignores its own notifications; otherwise a recompute started here would come back and
  // start another.
  if (!pDoc || pSender == this) return;
  // Each block clears the bit it has dealt with, so the base call at the end sees just the rest.
  // Without a window the bits stay set and go to the base.
  if ((hint & AXIAL) && m_pWnd) {
    CAxialView::OnUpdate(pSender, static_cast<LPARAM>(hint), pHint);
    auto* pCurve = dynamic_cast<CCurveData*>(pHint);
    if ((hint & RENDER) && pCurve) {
      // The hint object is the curve that changed, so the other joint is the one to bring into
      // step.
      CCurveData* pOther = pDoc->GetCurveData(pCurve->uid == kTMJ1 ? kTMJ2 : kTMJ1);
      // With either of these bits the other panorama only has its line moved to the present depth,
      // sent as float bits; otherwise the other curve is recomputed in full.
      if (pOther && (hint & 0x10100)) {
        auto* pPanorama = dynamic_cast<CSliceView*>(pOther->FindView(RUNTIME_CLASS(CPanoramaView)));
        if (pPanorama && pPanorama->HasImageWindow()) {
          C3DVectorD poi = CurrentAttitude().v3dpoi;
          ToAttitudeCoordinates(poi, CurrentAttitude());
          pPanorama->SendMessage(WMU_UPDATE_VX_POS, 2, FloatBits(static_cast<float>(poi.z)));
        }
      } else if (pOther) {
        RecomputeCurve(pOther, 0x81, 0);
      }
    } else if (m_pWnd->GetWidget()) {
      m_pWnd->Invalidate(FALSE);
    }
    hint &= ~AXIAL;
  }
  if ((hint & FILTER_IMAGES) && m_pWnd) {
    ApplyImageFilters();
    if (const CImageFilters* pFilters = GetImageFilters()) {
      const auto copyTo = [&](const wchar_t* key) {
        if (CImageFilters* pTarget = pDoc->m_imageFilterCollection.Lookup(key)) pTarget->CopyFrom(*pFilters);
      };
      // A joint without a valid curve has its two panes follow this view's filters; once the curve
      // is valid they keep their own.
      if (!IsValid(Curve(0))) copyTo(L"TMJ1PanoramaImageFilters"), copyTo(L"TMJ1CrossSectionImageFilters");
      if (!IsValid(Curve(1))) copyTo(L"TMJ2PanoramaImageFilters"), copyTo(L"TMJ2CrossSectionImageFilters");
    }
    hint &= ~FILTER_IMAGES;
  }
  CAxialView::OnUpdate(pSender, static_cast<LPARAM>(hint), pHint);
}

LRESULT CTMJAxialView::OnUpdateVxDepth(WPARAM wParam, LPARAM lParam) {
  if (!GetValidCurve()) return CAxialView::OnUpdateVxDepth(wParam, lParam);
  // The depth is stepped before the curves, whose new vectors depend on the moved volume position.
  StepDepth(lParam);
  for (CCurveData* pCurve : m_listCurves)
    if (IsValid(pCurve)) RecomputeCurve(pCurve, 0x1000002, 0xC5);
  return 1;
}

LRESULT CTMJAxialView::OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam) {
  if (wParam || !GetValidCurve()) return CAxialView::OnUpdateZoomLevel(wParam, lParam);
  // The end of the drag: the cuboid as the base sets it, then both joint curves.
  StepCuboidSize(lParam);
  for (CCurveData* pCurve : m_listCurves)
    if (IsValid(pCurve)) {
      pCurve->SetSelectedCrossSections(nullptr, 0, TRUE);
      pCurve->NotifyViews(this, 0x20086, WPARAM(0));
    }
  // OnUpdate drops what this view sends, so the base is called directly, with no sender, to
  // refresh the view itself.
  CAxialView::OnUpdate(nullptr, 0x20086, nullptr);
  return 1;
}

void CTMJAxialView::OnShowMidSagittalLine() {
  CCurveData* p1 = Curve(0);
  CCurveData* p2 = Curve(1);
  const bool v1 = IsValid(p1), v2 = IsValid(p2);
  // Both states are read before either is changed, as the new value of each depends on the pair.
  const BOOL s1 = v1 ? p1->IsMidSagittalLineShown() : FALSE, s2 = v2 ? p2->IsMidSagittalLineShown() : FALSE;
  const auto apply = [](CCurveData* pCurve, BOOL bShow) {
    pCurve->m_bShowMidSagittalLine = bShow;
    // No sender is given, so this view redraws along with the others.
    pCurve->NotifyViews(nullptr, 0x200006, WPARAM(0));
    pCurve->NotifyViews(nullptr, 0x81, WPARAM(0));
  };
  if (v1 && v2) {
    // Equal states flip together; differing ones both become shown. With the first on and the
    // second off, one click gives on and on, the next off and off.
    const BOOL b1 = s1 == s2 ? !s1 : TRUE, b2 = s1 == s2 ? !s2 : TRUE;
    apply(p1, b1);
    apply(p2, b2);
  } else if (v1) {
    apply(p1, !s1);
  } else if (v2) {
    apply(p2, !s2);
  }
}

void CTMJAxialView::OnUpdateShowMidSagittalLine(CCmdUI* pCmdUI) {
  CCurveData* p1 = Curve(0);
  CCurveData* p2 = Curve(1);
  if (!Doc() || Doc()->IsBusyEventSet()) {
    pCmdUI->SetCheck(0);
    pCmdUI->Enable(FALSE);
    return;
  }
  const bool v1 = IsValid(p1), v2 = IsValid(p2);
  const BOOL s1 = v1 ? p1->IsMidSagittalLineShown() : FALSE, s2 = v2 ? p2->IsMidSagittalLineShown() : FALSE;
  pCmdUI->Enable(v1 || v2);
  // Check 2 is the indeterminate mark, for one line shown and one hidden. A curve that is not
  // valid has no say in the mark.
  if (v1 && v2)
    pCmdUI->SetCheck(s1 != s2 ? 2 : (s1 ? 1 : 0));
  else if (v1)
    pCmdUI->SetCheck(s1 ? 1 : 0);
  else if (v2)
    pCmdUI->SetCheck(s2 ? 1 : 0);
  else
    pCmdUI->SetCheck(0);
}

