// The document's filter presets, the arch curves' cross-section view mode, the information view's
// read-outs and the XYZ view's layout.
#include "foundation/SmartLog.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"

namespace {

// Copies a named preset's filters and VOIs into the document, and passes curve modes, read-outs
// and layout requests on to their targets. ApplyFilterPreset works in a fixed order, slices,
// rendering chain, then VOIs, and the last rendering part that applies settles the rendering kind.
// Views are found by class name and cast to the interface needed, so an absent or unsuitable view
// is skipped without an error.
constexpr LPARAM kXYZPresetHint = 0x80088;         // VOI | RAVO | RENDER
constexpr LPARAM kFilterViewsPresetHint = 0x88000;  // VOI | UPDATE_CONTROLS

// Rendering kinds a preset leaves behind; kUnchanged keeps the document's.
enum : unsigned { kVoiKind = 0, kUnchanged = 1, kMipsKind = 2, kRaySumKind = 3 };

}  // namespace

// With bNotify FALSE the filters, the VOI set and the engine's tables still change, but the
// rendering method is not stored and this method does not mark the document modified.
void CSellanDoc::ApplyFilterPreset(const std::wstring& strPreset, BOOL bNotify) {
  if (!m_pFilterPresetAppliers) return;
  CImageFilters slice, ravo;
  CMultiVOI vois;
  const std::wstring strRavoKey = m_pFilterPresetAppliers->ApplyRavoFilter(strPreset, m_hounsfieldUnits, ravo);

  if (m_pFilterPresetAppliers->ApplySlicePreset(strPreset, m_hounsfieldUnits, slice)) {
    CImageFilters* pTarget = m_imageFilterCollection.GetCurrent();
    const std::wstring strCurrentKey = m_imageFilterCollection.FindKey(pTarget);
    if (strCurrentKey == RAVO_MIPS_IMAGE_FILTERS || strCurrentKey == RAVO_RAYSUM_IMAGE_FILTERS) {
      // The rendering chain is current: the slices get the XYZ chain when the preset brings its
      // own rendering chain, else the rendering chain keeps its filters off.
      if (!strRavoKey.empty())
        pTarget = m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
      else
        slice.EnableFilters(FALSE);
    }
    if (pTarget) {
      pTarget->CopyFrom(slice);
      if (bNotify) {
        pTarget->NotifyViews(TRUE);
        SetModifiedFlag(TRUE);
      }
    }
  }

  unsigned uiKind = kUnchanged;
  if (!strRavoKey.empty())
    if (CImageFilters* pChain = m_imageFilterCollection.Lookup(strRavoKey)) {
      pChain->CopyFrom(ravo);
      // A chain key other than the MIPS one counts as ray sum.
      uiKind = strRavoKey == RAVO_MIPS_IMAGE_FILTERS ? kMipsKind : kRaySumKind;
    }

  if (m_pFilterPresetAppliers->ApplyRavoPreset(strPreset, m_hounsfieldUnits, vois)) {
    m_vois = vois;
    // The send passes the tables on as they stand, so they must be rebuilt from the new set first.
    RebuildMarkingLUT();
    SendMarkingLUTToEngine();
    // VOIs win over a chain: a preset with both ends as 0, not 2 or 3, though its chain filters
    // were copied above.
    uiKind = kVoiKind;
  }

  // A preset with slice filters alone stays kUnchanged and has already notified its views above.
  if (bNotify && uiKind != kUnchanged) {
    m_ravoImageData.uiRenderingMethod = uiKind;
    if (auto* pView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CXYZView")))
      pView->SendMessage(WMU_UPDATE, 0, kXYZPresetHint);
    m_imageFilterCollection.SendUpdateToViews(kFilterViewsPresetHint, TRUE);
    SetModifiedFlag(TRUE);
  }
}

void CSellanDoc::SetCrossSectionViewMode(int iMode) {
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
    if (CCurveData* pCurve = m_splines.FindByName(key)) pCurve->SetCrossSectionVersion(iMode);
}

void CSellanDoc::ShowDensityValue(double dValue, std::intptr_t extra) {
  auto* pReadout = dynamic_cast<IInformationReadout*>(FindViewOfClassName("CInformationView"));
  if (pReadout && pReadout->HasReadoutWindow()) pReadout->SetDensityValue(dValue, extra);
}

void CSellanDoc::ShowCursorPosition(const C3DVectorD& point, std::intptr_t extra) {
  auto* pReadout = dynamic_cast<IInformationReadout*>(FindViewOfClassName("CInformationView"));
  if (pReadout && pReadout->HasReadoutWindow()) pReadout->SetCursorPosition(point, extra);
}

void CSellanDoc::RelayoutXYZView() {
  auto* pView = dynamic_cast<IXYZViewLayout*>(FindViewOfClassName("CXYZView"));
  if (!pView) return;
  int cx = 0, cy = 0;
  // The view is laid out again at its present size.
  pView->GetClientSize(cx, cy);
  pView->LayoutWindows(cx, cy);
}
