// CZRKDReconstructionBasicTab: the first page of the reconstruction-settings view: the volume-filter
// set, the voxel size, the slice interval and thickness (whole voxels, 1..99) and, in zoom mode, the
// FOV diameter with its trackbar (whole voxels from 1 to the root diameter). A change of the FOV or a
// picked voxel size is posted to the view as WMU_UPDATE_FOV; the view posts the same message back when
// the FOV changed elsewhere. A record without a voxel size gives the trackbar the range 1..1 and a FOV
// of one voxel. Numbers are shown and read in the C locale. UI thread only.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/ComboBox.h"
#include "platform/ui/widgets/SliderCtrl.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/panels/controls/ReadOnlyComboBox.h"
#include "viewer/recon/widgets/ZRKDReconstructionTab.h"

class CZRKDReconstructionBasicTab : public CZRKDReconstructionTab {
 public:
  enum { IDD = 509 };
  CZRKDReconstructionBasicTab() : CZRKDReconstructionTab(IDD) {}

  void SetReconstructionData(CZRKDData* data, BOOL zoomMode, BOOL zoomFeature);
  BOOL OnInitDialog() override;
  void InitializeControls();
  void UpdateControls();
  void UpdateLabels();
  void ApplyEditChanges() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnFilterChange();
  void OnVoxelSizeChange();
  void OnDeltaPosInterval();
  void OnDeltaPosThickness();
  void OnHScroll(UINT nSBCode, CWnd* pScrollBar);
  LRESULT OnUpdateFOV(WPARAM wParam, LPARAM lParam);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CComboBox m_cmbFilter;           // 1207
  CReadOnlyComboBox m_cmbVoxelSize;  // 1211
  CNumEdit m_editInterval;         // 1216
  CNumEdit m_editThickness;        // 1102
  CZRKDSpinCtrl m_spinThickness;   // 1221
  CZRKDSpinCtrl m_spinInterval;    // 1220
  CSliderCtrl m_sliderFov;         // 1150
  CNumEdit m_editFov;              // 1185
  BOOL m_bZoomMode = TRUE;
  BOOL m_bZoomFeature = FALSE;
  CStatic m_lblFovMin;       // 1222
  CStatic m_lblFovMax;       // 1223
  CStatic m_lblFovVoxels;    // 1224
  CStatic m_lblInterval;     // 1217
  CStatic m_lblThickness;    // 1218
  CStatic m_lblFovSize;      // 1349

 private:
  void ShowZoomControls();
  void SetTrackbarRange();
  void PostUpdateFov();

  CStatic m_lblFilter, m_lblVoxelSize, m_lblIntervalCaption, m_lblThicknessCaption, m_lblMmOpen, m_lblVoxelsClose;
};
