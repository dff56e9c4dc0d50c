// The commands on the selected nerve canal's handle, the annotation font and the colour
// controls' choices for the selected object.
#include <algorithm>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/ColorControls.h"

namespace {

constexpr LPARAM kTubeChanged = 0x800088;  // 3D objects, render, RAVO
constexpr DWORD kFontDialogFlags = 0x101;  // screen fonts and effects

// An object's parts are numbered alternately along the canal: even parts are control points, odd
// parts the segments between them. Part 0 is point 0, part 1 the segment from point 0 to point 1,
// part 2 is point 1. A negative part is neither, so both tests refuse it.
bool IsControlPoint(int part) { return part >= 0 && part % 2 == 0; }
bool IsSegment(int part) { return part > 0 && part % 2 == 1; }

}  // namespace

// Hands back the same object through two types, because removal needs the uid from C3DObjectBase.
// When the selection is empty or no tube, both pointers come back null, so testing the returned
// one is enough.
ITubeOverlayObject* CSellanDoc::GetSelectedTube(C3DObjectBase** ppObject) const {
  C3DObjectBase* pObject = m_tubes.GetSelected();
  auto* pTube = dynamic_cast<ITubeOverlayObject*>(pObject);
  if (ppObject) *ppObject = pTube ? pObject : nullptr;
  return pTube;
}

void CSellanDoc::TubeChanged() {
  SetModifiedFlag(TRUE);
  UpdateAllViews(nullptr, kTubeChanged, nullptr);
}

void CSellanDoc::OnTubeRemoveControlPoint() {
  CSmartLog_ log(m_iLogChannel, L"CSellanDoc::OnTubeRemoveControlPoint()");
  C3DObjectBase* pObject = nullptr;
  ITubeOverlayObject* pTube = GetSelectedTube(&pObject);
  if (!pTube || !IsControlPoint(pTube->GetSelectedPart())) return;
  // Part 4 is point 2. A negative result means nothing was removed, so the document is not marked
  // as modified.
  if (pTube->RemovePoint(pTube->GetSelectedPart() / 2) < 0) return;
  // A canal without points is taken out of the list as a whole. Neither pointer is used after this
  // call.
  if (pTube->GetControlPointCount() == 0) m_tubes.RemoveByUID(pObject->uid, TRUE);
  TubeChanged();
}

void CSellanDoc::OnTubeInsertControlPoint() {
  ITubeOverlayObject* pTube = GetSelectedTube(nullptr);
  if (!pTube || !IsSegment(pTube->GetSelectedPart())) return;
  // For part 3 this is point 1. The new point goes in at index 2, where the segment was hit, and
  // takes over the radius of point 1.
  const int iBefore = (pTube->GetSelectedPart() - 1) / 2;
  if (pTube->AddPoint(iBefore + 1, pTube->GetHitPoint(), pTube->GetRadiusAt(iBefore)) < 0) return;
  TubeChanged();
}

void CSellanDoc::OnTubeEditControlPoint() {
  ITubeOverlayObject* pTube = GetSelectedTube(nullptr);
  if (!pTube || !m_pObjectServices || !IsControlPoint(pTube->GetSelectedPart())) return;
  const int iPoint = pTube->GetSelectedPart() / 2;
  // Both limits come from the loaded volume: one voxel up to its largest extent.
  const CVector3D<double> size = GetVolumeSize();
  const double dMinMM = GetVoxelSizeMM();
  // GetVolumeSize counts voxels here: 400 x 400 x 300 voxels of 0.25 mm allow diameters from 0.25
  // to 100 mm.
  const double dMaxMM = std::max({size.x, size.y, size.z}) * dMinMM;
  // The dialog works with diameters and the object keeps radii, hence the doubling here and the
  // halving after the edit.
  double dDiameter = 2 * pTube->GetRadiusAt(iPoint);
  if (!m_pObjectServices->EditTubeDiameter(dDiameter, dMinMM, dMaxMM)) return;
  pTube->SetRadiusAt(iPoint, dDiameter / 2);
  TubeChanged();
}

void CSellanDoc::OnObjectFont() {
  auto* pAnnotation = dynamic_cast<CAnnotationBase*>(GetActiveObject());
  if (!pAnnotation || !m_pObjectServices) return;
  // The dialog edits a copy, so cancelling leaves the annotation's font as it was.
  LOGFONTW font = pAnnotation->logFont;
  if (!m_pObjectServices->ChooseFont(font, kFontDialogFlags, pAnnotation->GetLineColor())) return;
  pAnnotation->logFont = font;
  ObjectChanged();
}

// Packs the colour into a temporary selector control and notification, as if a real control had
// sent it. Both live only for this call. For the line and point selectors the result says that an
// active object took the pick, even when its colour did not change.
bool CSellanDoc::OnColorSelected(UINT nSelectorID, COLORREF color) {
  CColorControl control(CColorControl::Style::Selector);
  control.SetColor(color);
  NMCOLORSELECT notify;
  notify.pControl = &control;
  if (nSelectorID != kCmdLineColorSelector && nSelectorID != kCmdPointColorSelector) {
    // The other selectors' picks go to the view that takes them (the arch curve's colours).
    const std::vector<plat::ui::IDocumentView*> views = GetViews();
    // The first view that handles the message ends the search.
    for (plat::ui::IDocumentView* pView : views)
      if (auto* pTarget = dynamic_cast<CCmdTarget*>(pView);
          pTarget && pTarget->OnCmdMsg(nSelectorID, CN_COLOR_SELECTED, &notify))
        return true;
    return false;
  }
  C3DObjectBase* pObject = GetActiveObject();
  if (!pObject) return false;
  LRESULT result = 0;
  const BOOL bChanged = nSelectorID == kCmdLineColorSelector ? pObject->OnLineColorSelected(&notify, &result)
                                                             : pObject->OnPointColorSelected(&notify, &result);
  if (bChanged) ObjectChanged();
  return true;
}

void CSellanDoc::OnUpdateLineColorSelector(CCmdUI* pCmdUI) {
  if (C3DObjectBase* pObject = GetActiveObject()) pObject->UpdateLineColorSelector(pCmdUI);
  else pCmdUI->Enable(FALSE);
}

void CSellanDoc::OnUpdatePointColorSelector(CCmdUI* pCmdUI) {
  if (C3DObjectBase* pObject = GetActiveObject()) pObject->UpdatePointColorSelector(pCmdUI);
  else pCmdUI->Enable(FALSE);
}
