/*
 * Drives a pane of tool buttons from one table, kButtons, which supplies creation, icons,
 * anchoring and the command sent on a click. Clicks arrive as WM_COMMAND in WindowProc and mostly
 * leave as commands through panebuttons, while partial slice changes the document directly. In the
 * other direction, document hints reach OnButtonPaneUpdate, and UpdateControls then derives the
 * enabled and checked states from the document. The pane keeps no tool state of its own, so the
 * buttons are right only after such a refresh.
 */
#include "viewer/panels/AnnotationToolsView.h"

#include "viewer/core/CurveIds.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/document/SellanDoc.h"

IMPLEMENT_DYNCREATE(CAnnotationToolsView, CBaseFormView)

namespace {

// Values of the document's m_iToolMode. UpdateControls compares them to check the button of the
// active tool.
constexpr int kToolSelect = 1, kToolMeasureSpline = 5, kToolNerve = 9, kToolCarve = 12;
constexpr int kTemplateWidth = 176;

// The pointer to member lets one loop reach the named button members. The command may differ from
// the control id: the implant button has id 1163 but sends 33300.
struct ToolButton {
  CXTPButton CAnnotationToolsView::*button;
  PaneButton spec;
  UINT command;  // 0: handled by the pane
};

// In the order the pane anchors them.
const ToolButton kButtons[] = {
    {&CAnnotationToolsView::m_btnAirway, {1151, L"Airway", 7, 7, 526, L"Draw airway", L"Voxa_MarkAirway", 48, 0}, 526},
    {&CAnnotationToolsView::m_btnCurve, {1148, L"Curve", 73, 7, 32783, L"Draw an MPR spline on the axial slice", L"Voxa_AnnotationToolSpline", 0, 392}, 32783},
    {&CAnnotationToolsView::m_btnPartialSlice, {1160, L"Part.S", 106, 7, 999, L"Show or hide the FOV region", L"Voxa_3DPartialSlice", 48, 0}, 0},
    {&CAnnotationToolsView::m_btnNerve, {1153, L"Nerve", 140, 7, 33192, L"Mark the nerve canal", L"Voxa_AnnotationMandibularCanal", 48, 0}, 33192},
    {&CAnnotationToolsView::m_btnSnap, {1412, L"Snap", 140, 7, 1412, L"Snapshot", L"Voxa_SnapShotTool", 48, 0}, 0},
    {&CAnnotationToolsView::m_btnImplant, {1163, L"Implant", 7, 36, 1163, L"Add / edit implants", L"Voxa_AnnotationObject", 48, 0}, 33300},
    {&CAnnotationToolsView::m_btnCut, {1162, L"Cut", 40, 36, 1162, L"Static volume cuts", L"Voxa_CutVolume", 48, 0}, 0},
    {&CAnnotationToolsView::m_btnDynamic, {1339, L"Dynamic", 73, 36, 33277, L"Dyanimically cut volume along Y plane", L"Ravo_MaskCutDynamic", 48, 0}, 33277},
    {&CAnnotationToolsView::m_btnUndo, {1150, L"Undo", 106, 36, 33178, L"Undo last cut", L"Ravo_MaskCutUNDO", 48, 0}, 33178},
    {&CAnnotationToolsView::m_btnCarve, {1158, L"Carve", 140, 36, 33260, L"Sculpt the volume rendering", L"Ravo_MaskDeleteBall", 48, 0}, 33260},
};

// An id that is not in the table gives the first entry, so the returned reference is valid for any
// input.
const PaneButton& Spec(UINT id) {
  for (const ToolButton& b : kButtons)
    if (b.spec.id == id) return b.spec;
  return kButtons[0].spec;
}

}  // namespace

void OnButtonPaneUpdate(CBaseFormView& view, LPARAM lHint) {
  if (lHint == 0) {
    view.Invalidate(TRUE);
    return;
  }
  if (lHint & 0x8000) view.UpdateControls();
  if (lHint & 0x10000000) {
    const bool bSet = (lHint & 0x4000) != 0;
    // Enabling switches on all controls at once, so UpdateControls has to follow and disable those
    // that do not fit the layout, the features or the tool state. In the reverse order its result
    // would be overwritten.
    view.EnableControls(bSet ? TRUE : FALSE);
    if (bSet) view.UpdateControls();
  }
}

CAnnotationToolsView::CAnnotationToolsView() : CBaseFormView(IDD) {}

CSellanDoc* CAnnotationToolsView::Doc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

void CAnnotationToolsView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  // The buttons have to be created first, because the icons, styles, states and anchors below work
  // on existing windows.
  for (const ToolButton& b : kButtons) panebuttons::Create(*this, this->*b.button, b.spec);
  for (const ToolButton& b : kButtons) panebuttons::SetIcon(this->*b.button, b.spec);
  m_btnCut.SetPushButtonStyle(xtpButtonDropDown);
  m_btnSnap.ShowWindow(SW_HIDE);
  m_btnAirway.ShowWindow(SW_HIDE);
  UpdateControls();
  for (const ToolButton& b : kButtons) m_anchor.Add(*this, this->*b.button, kTemplateWidth);
  // Comes last because UpdateControls may have enabled buttons. The pane starts disabled and waits
  // for a volume hint.
  EnableControls(FALSE);
}

void CAnnotationToolsView::OnUpdate(CView*, LPARAM lHint, CObject*) { OnButtonPaneUpdate(*this, lHint); }

void CAnnotationToolsView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  m_anchor.Apply(cx);
}

// Recomputes each button from the document, so it can be called at any time and in any number.
// Without a document the buttons stay as they are.
void CAnnotationToolsView::UpdateControls() {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  const int t = pDoc->m_iToolMode;
  const bool R = pDoc->m_bVolumeLoaded != FALSE;
  const int L = pDoc->GetCurrentLayoutTab();
  // Cut and Dynamic need a free cutting plane. Undo does not, so it stays usable when the limit is
  // reached: with 6 of 6 planes in use, new cuts are off and Undo is on.
  const bool bCutRoom = pDoc->m_cutPlanes.size() < pDoc->m_nMaxCuttingPlanes;
  const DWORD F = GetEnabledFeatures();
  m_btnSnap.EnableWindow(R);
  m_btnCut.EnableWindow(R && (L == 0 || L == 3) && bCutRoom);
  m_btnUndo.EnableWindow(R && (L == 0 || L == 3));
  m_btnDynamic.EnableWindow(R && L == 0 && bCutRoom);
  m_btnDynamic.SetChecked(pDoc->m_ravoImageData.eCutMode == 2);
  m_btnCarve.SetChecked(t == kToolCarve);
  m_btnCarve.EnableWindow(R);
  m_btnPartialSlice.SetChecked(pDoc->m_bPartialSliceMode);
  m_btnPartialSlice.EnableWindow(R && L != 2 && L != 3);
  bool bImplant = R && (F & FEATURE_IMPLANT_PLANNING) && L != 3;
  // In layout 1 an implant also needs a current cross section, so the button stays off while the
  // curve is missing, has no sections or has a negative index.
  if (bImplant && L == 1) {
    const CCurveData* pCurve = pDoc->GetCurveData(SLNR_CURVE_ID);
    bImplant = pCurve && pCurve->m_iCurrentCrossSection >= 0 && !pCurve->m_arrCrossSections.empty();
  }
  m_btnImplant.EnableWindow(bImplant);
  m_btnNerve.SetChecked(t == kToolNerve);
  m_btnNerve.EnableWindow(R && (F & FEATURE_NERVE_CANAL) && L != 3);
  m_btnCurve.EnableWindow(R && (F & FEATURE_CURVED_MPR));
  m_btnCurve.SetChecked(t == kToolMeasureSpline);
  // Repeated on each refresh because enabling the whole pane beforehand also reaches this button.
  m_btnAirway.ShowWindow(SW_HIDE);
  panebuttons::SetIcon(m_btnAirway, Spec(IDC_AIRWAY));
  m_btnAirway.EnableWindow(FALSE);
  m_btnAirway.SetChecked(FALSE);
}

// Flips the button first and then compares it with the document. If the button was out of step and
// the flip makes both agree, the tool mode is not set again.
void CAnnotationToolsView::OnPartialSlice() {
  const BOOL bChecked = m_btnPartialSlice.GetChecked() ? FALSE : TRUE;
  m_btnPartialSlice.SetChecked(bChecked);
  CSellanDoc* pDoc = Doc();
  if (pDoc && bChecked != pDoc->m_bPartialSliceMode) pDoc->SetToolMode(kToolSelect, bChecked);
}

// Handles clicks and drop-down notifications and passes other messages to the base class. Both
// codes take the same path, so either part of the Cut button opens its popup.
LRESULT CAnnotationToolsView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  if (message != WM_COMMAND || (code != BN_CLICKED && code != XTP_BN_DROPDOWN))
    return CBaseFormView::WindowProc(message, wParam, lParam);
  const UINT id = LOWORD(wParam);
  const CSellanDoc* pDoc = Doc();
  switch (id) {
    case IDC_PARTIAL_SLICE: OnPartialSlice(); return 0;
    case IDC_CUT: panebuttons::TrackGalleryPopup(33293, m_btnCut.GetButton()); return 0;
    // The button works as a switch: while carving is active a click sends 32782, otherwise it
    // sends 33260 to start it.
    case IDC_CARVE: panebuttons::SendCommand(pDoc && pDoc->m_iToolMode == kToolCarve ? 32782 : 33260); return 0;
    default: break;
  }
  // Buttons without a case above send the command from the table. An entry with command 0, such as
  // Snap, sends nothing.
  for (const ToolButton& b : kButtons)
    if (b.spec.id == id && b.command) panebuttons::SendCommand(b.command);
  return 0;
}
