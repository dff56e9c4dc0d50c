#include "viewer/panels/SLNRLayoutView.h"

#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"

IMPLEMENT_DYNCREATE(CSLNRLayoutView, CBaseFormView)

namespace {

struct LayoutButton {
  CXTPButton CSLNRLayoutView::*button;
  PaneButton spec;
  WPARAM pane;  // of the view-state query
};

const LayoutButton kSLNRButtons[] = {
    {&CSLNRLayoutView::m_btnAxial, {1154, L"Axial", 73, 7, 32785, L"Show or hide the axial image", L"Voxa_GUILayoutAxial", 0, 414}, 0},
    {&CSLNRLayoutView::m_btnCross, {1150, L"Cross\n", 106, 7, 32784, L"Show or hide the cross section images", L"Voxa_GUILayoutCrossSection", 0, 416}, 3},
    {&CSLNRLayoutView::m_btnPan, {1151, L"Pan", 140, 7, 32786, L"Show or hide the panorama image", L"Voxa_GUILayoutPanorama", 0, 415}, 2},
};

}  // namespace

CSLNRLayoutView::CSLNRLayoutView() : CBaseFormView(IDD) {}

void CSLNRLayoutView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  for (const LayoutButton& b : kSLNRButtons) {
    panebuttons::Create(*this, this->*b.button, b.spec);
    panebuttons::SetIcon(this->*b.button, b.spec);
  }
  UpdateControls();
  for (const LayoutButton& b : kSLNRButtons) m_anchor.Add(*this, this->*b.button, 177);
}

void CSLNRLayoutView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  m_anchor.Apply(cx);
}

void CSLNRLayoutView::UpdateControls() {
  CWnd* pMain = AfxGetMainWnd();
  if (!pMain) return;
  const auto* pDoc = dynamic_cast<const CSellanDoc*>(GetDocument());
  const bool bEnable = pDoc && pDoc->m_bVolumeLoaded && pDoc->GetCurrentLayoutTab() == 1;
  for (const LayoutButton& b : kSLNRButtons) {
    (this->*b.button).EnableWindow(bEnable);
    (this->*b.button).SetChecked(pMain->SendMessage(WMU_QUERY_VIEW_STATE, b.pane, 0) == 101);
  }
}

LRESULT CSLNRLayoutView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return CBaseFormView::WindowProc(message, wParam, lParam);
  for (const LayoutButton& b : kSLNRButtons)
    if (b.spec.id == LOWORD(wParam)) panebuttons::SendCommand(b.spec.tip);
  return 0;
}

