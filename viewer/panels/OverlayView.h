// COverlayView: the "Measurements and Overlays" panel of the main shortcut pane (dialog 531, 177 x 41
// dialog units): select, erase, length and angle send the document's tool commands to the main
// window and show the active tool pressed ("Select" only without the partial-slice flag); "Atn."
// opens the main window's annotation-tools gallery. Every control is disabled until the document
// reports a volume. User-interface thread only.
#pragma once
#include "platform/uikit/XTPButton.h"
#include "viewer/panels/PaneButtons.h"
#include "viewer/windows/BaseFormView.h"

class COverlayView : public CBaseFormView {
  DECLARE_DYNCREATE(COverlayView)

 public:
  enum : UINT { IDD = 531, IDC_SELECT = 1147, IDC_ERASE = 1151, IDC_LENGTH = 1149, IDC_ANGLE = 1150, IDC_ANNOTATION = 1157 };
  COverlayView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  void OnSize(UINT nType, int cx, int cy) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CXTPButton m_btnSelect, m_btnErase, m_btnLength, m_btnAngle, m_btnAnnotation;

 private:
  panebuttons::RightAnchor m_anchor;
};
