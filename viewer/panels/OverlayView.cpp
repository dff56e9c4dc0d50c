/*
 * Builds the measurement and overlay buttons from one table and keeps them in step with the
 * document's tool mode. OnInitialUpdate creates, anchors and first disables them, and
 * UpdateControls later sets enabled and pressed states from the document. A click sends the row's
 * command and does not change the pressed state here, so the display follows the document's mode.
 */
#include "viewer/panels/OverlayView.h"

#include "viewer/document/SellanDoc.h"
#include "viewer/panels/AnnotationToolsView.h"

IMPLEMENT_DYNCREATE(COverlayView, CBaseFormView)

namespace {

// In spec, the tip number serves twice: WindowProc also sends it as the command of the button.
struct OverlayButton {
  CXTPButton COverlayView::*button;
  PaneButton spec;
  int tool;  // the tool shown pressed; -1 never
};

// In the order the pane anchors them.
const OverlayButton kOverlayButtons[] = {
    {&COverlayView::m_btnSelect, {1147, L"Select", 7, 7, 32782, L"Select objects", L"Voxa_AnnotationPoint", 0, 405}, 1},
    {&COverlayView::m_btnErase, {1151, L"Erase", 40, 7, 32794, L"Erase objects", L"Voxa_AnnotationToolErase", 0, 375}, 2},
    {&COverlayView::m_btnLength, {1149, L"Length", 73, 7, 32791, L"Measure length", L"Voxa_AnnotationLength", 0, 376}, 3},
    {&COverlayView::m_btnAngle, {1150, L"Angle", 106, 7, 26009, L"Measure angle", L"Voxa_AnnotationAngle", 0, 426}, 4},
    {&COverlayView::m_btnAnnotation, {1157, L"Atn.", 140, 7, 1157, L"Create a 2D annotation", L"Voxa_Annotation", 48, 0}, -1},
};

}  // namespace

COverlayView::COverlayView() : CBaseFormView(IDD) {}

void COverlayView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  for (const OverlayButton& b : kOverlayButtons) {
    panebuttons::Create(*this, this->*b.button, b.spec);
    panebuttons::SetIcon(this->*b.button, b.spec);
  }
  m_btnAnnotation.SetPushButtonStyle(xtpButtonDropDown);
  UpdateControls();
  for (const OverlayButton& b : kOverlayButtons) m_anchor.Add(*this, this->*b.button, 177);
  // Must stay after UpdateControls, which sets the buttons from the document's volume flag; this
  // way the pane starts out disabled.
  EnableControls(FALSE);
}

void COverlayView::OnUpdate(CView*, LPARAM lHint, CObject*) { OnButtonPaneUpdate(*this, lHint); }

void COverlayView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  m_anchor.Apply(cx);
}

void COverlayView::UpdateControls() {
  const auto* pDoc = dynamic_cast<const CSellanDoc*>(GetDocument());
  if (!pDoc) return;
  for (const OverlayButton& b : kOverlayButtons) {
    CXTPButton& button = this->*b.button;
    button.EnableWindow(pDoc->m_bVolumeLoaded);
    // At most one row matches: mode 3 presses Length and releases the others. In mode 1 with the
    // partial-slice flag set, Select is released too, so no button is pressed.
    bool bPressed = b.tool == pDoc->m_iToolMode;
    if (b.tool == 1) bPressed = bPressed && !pDoc->m_bPartialSliceMode;
    button.SetChecked(bPressed);
  }
}

LRESULT COverlayView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const UINT code = HIWORD(wParam);
  // A click and a drop-down notice are handled alike, so both parts of the annotation button open
  // the gallery. Everything else goes to the base class.
  if (message != WM_COMMAND || (code != BN_CLICKED && code != XTP_BN_DROPDOWN))
    return CBaseFormView::WindowProc(message, wParam, lParam);
  const UINT id = LOWORD(wParam);
  // Handled before the loop, because this button's row would otherwise send its own id, 1157, as a
  // command.
  if (id == IDC_ANNOTATION) {
    panebuttons::TrackGalleryPopup(2000, m_btnAnnotation.GetButton());
    return 0;
  }
  for (const OverlayButton& b : kOverlayButtons)
    if (b.spec.id == id) panebuttons::SendCommand(b.spec.tip);
  return 0;
}
