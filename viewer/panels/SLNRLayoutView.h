// CSLNRLayoutView: the "SLNR View" panel of the main shortcut pane (dialog 122, 177 x 41 dialog
// units): "Axial", "Cross" and "Pan" show or hide the panes of the SLNR layout frame (commands
// 32785, 32784, 32786 sent to the main window); they are enabled with a volume in the SLNR layout
// and pressed while the main window reports the pane shown (WMU_QUERY_VIEW_STATE answers 101).
// User-interface thread only.
#pragma once
#include "platform/uikit/XTPButton.h"
#include "viewer/panels/PaneButtons.h"
#include "viewer/windows/BaseFormView.h"

class CSLNRLayoutView : public CBaseFormView {
  DECLARE_DYNCREATE(CSLNRLayoutView)

 public:
  enum : UINT { IDD = 122, IDC_AXIAL = 1154, IDC_CROSS = 1150, IDC_PAN = 1151 };
  CSLNRLayoutView();

  void OnInitialUpdate() override;
  void UpdateControls() override;
  void OnSize(UINT nType, int cx, int cy) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CXTPButton m_btnAxial, m_btnCross, m_btnPan;

 private:
  panebuttons::RightAnchor m_anchor;
};

