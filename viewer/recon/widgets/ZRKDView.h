// CZRKDView: the reconstruction-settings panel, the only item of the reconstruction shortcut pane. It
// shows the reconstruction record of the current kind (the zoom record while zoom reconstruction is
// on, else the normal one) in the pages "Basic" and "Detailed", and "Service" and "R && D" when the
// registry switches bShowServiceReconstructionTab (Settings) and bShowRNDReconstructionTab (Debug)
// ask for them; it offers the zoom switch, warns when the memory would not suffice, and its "Run..."
// asks the main window for the reconstruction (command 33256). Every control but the tab strip is
// disabled until a volume arrives with both records from the host (a CT folder path in each).
// A change of the FOV on the basic page reaches the other views as the hint UPDATE_FOV; the hint from
// elsewhere moves the basic page to the record's FOV. UI thread only.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/uikit/TabControl.h"
#include "viewer/recon/widgets/ZRKDReconstructionBasicTab.h"
#include "viewer/recon/widgets/ZRKDReconstructionDetailedTab.h"
#include "viewer/recon/widgets/ZRKDReconstructionVolumeFilterTab.h"
#include "viewer/windows/BaseFormView.h"

class CSellanDoc;

class CZRKDView : public CBaseFormView {
  DECLARE_DYNCREATE(CZRKDView)

 public:
  enum { IDD = 111 };
  CZRKDView();

  int OnCreate() override;
  void OnInitialUpdate() override;
  // The tab control keeps its margins to the four sides of the form.
  void OnSize(UINT nType, int cx, int cy) override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void EnableControls(BOOL bEnable) override;
  void SetTabReconstructionData(CZRKDData* data, BOOL bZoomMode);
  void UpdateRunButton();
  void OnZoomReconstruction();
  void OnRun();
  LRESULT OnUpdateFOV(WPARAM wParam, LPARAM lParam);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CXTPTabControl m_wndTabControl;
  CZRKDReconstructionBasicTab m_tabBasic;
  CZRKDReconstructionVolumeFilterTab m_tabVolumeFilter;
  CZRKDReconstructionDetailedTab m_tabDetailed;
  CZRKDReconstructionServiceTab m_tabService;
  CZRKDReconstructionRNDTab m_tabRND;
  CButton m_chkZoomReconstruction;  // 1234
  CButton m_btnRun;                 // 1235
  CStatic m_lblMemoryWarning;       // 1382

 private:
  CSellanDoc* Doc() const;
  // The record of the current kind (none without a document).
  CZRKDData* CurrentData() const;
  BOOL IsZoomMode() const;
};

// Makes the reconstruction panel's class known to the program, which creates it by name.
void RegisterReconstructionViews();
