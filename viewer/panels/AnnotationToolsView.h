// CAnnotationToolsView: the "Tools" panel of the main shortcut pane (dialog 106, 176 x 70 dialog
// units). Its buttons forward the document's tool and volume-cut commands to the main window and
// follow the document's state (UpdateControls): partial slice (a SELECT tool with the partial-slice
// flag), nerve canal, sculpting, implants, the MPR curve, the static cuts (a popup of the main
// window's cut gallery), undoing a cut and the dynamic cut. "Snap" and "Airway" stay hidden. Every
// control is disabled until the document reports a volume. User-interface thread only.
#pragma once
#include "platform/uikit/XTPButton.h"
#include "viewer/panels/PaneButtons.h"
#include "viewer/windows/BaseFormView.h"

class CSellanDoc;

class CAnnotationToolsView : public CBaseFormView {
  DECLARE_DYNCREATE(CAnnotationToolsView)

 public:
  enum : UINT {
    IDD = 106,
    IDC_PARTIAL_SLICE = 1160,
    IDC_NERVE = 1153,
    IDC_SNAP = 1412,
    IDC_CUT = 1162,
    IDC_UNDO = 1150,
    IDC_DYNAMIC = 1339,
    IDC_CARVE = 1158,
    IDC_IMPLANT = 1163,
    IDC_CURVE = 1148,
    IDC_AIRWAY = 1151,
    IDR_CUT_MENU = 506,
  };
  CAnnotationToolsView();

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  void OnSize(UINT nType, int cx, int cy) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CXTPButton m_btnPartialSlice, m_btnNerve, m_btnSnap, m_btnCut, m_btnUndo, m_btnDynamic, m_btnCarve, m_btnImplant,
      m_btnCurve, m_btnAirway;

 private:
  CSellanDoc* Doc() const;
  void OnPartialSlice();
  panebuttons::RightAnchor m_anchor;
};

// The volume updates shared by the tools and measurements panes: hint 0 repaints, UPDATE_CONTROLS
// refreshes, VOLUME enables every control with SET (and refreshes) and disables them without.
void OnButtonPaneUpdate(CBaseFormView& view, LPARAM lHint);
