// CZRKDReconstructionDetailedTab: the "Detailed" page: the 180-degree reconstruction, its start angle
// (whole degrees 0..360, typed or chosen with the angle dialog) and the host's CT and AD folders,
// each button enabled only while its path names an existing folder. The 180-degree controls are
// usable only when the scan covered a full turn (SetFullRotation); turning them off keeps the
// record's m_bForce1Pi. UI thread only.
#pragma once
#include <functional>

#include "platform/ui/widgets/Button.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/recon/widgets/ZRKDReconstructionTab.h"

class CZRKDReconstructionDetailedTab : public CZRKDReconstructionTab {
 public:
  enum { IDD = 510 };
  CZRKDReconstructionDetailedTab() : CZRKDReconstructionTab(IDD) {}

  void SetReconstructionData(CZRKDData* data);
  void SetFullRotation(BOOL full);
  BOOL OnInitDialog() override;
  void UpdateControls();
  void ApplyEditChanges() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnOpenCTFolder();
  void OnOpenADFolder();
  void OnSelectAngle();

  CNumEdit m_editAngle;       // 1122
  CButton m_chk180;           // 1064
  CButton m_btnCtFolder;      // 1346
  CButton m_btnAdFolder;      // 1347

  // Runs the angle dialog with the start angle (0 decimals); the chosen angle when it closed with OK.
  // Tests put a script in its place.
  std::function<bool(CWnd* pParent, double& dAngle)> m_selectAngle;
  // Opens a folder in the file manager.
  std::function<void(const std::wstring& strPath)> m_openFolder;

 private:
  void EnableFolderButtons();
  CButton m_btnSelectAngle;   // 1205
};

// CZRKDReconstructionRNDTab: the "R && D" page: the anti-aliasing angle (0..360) and the extension
// of the FOV with its magnification (at least 1), shown only when the record allows the extension.
class CZRKDReconstructionRNDTab : public CZRKDReconstructionTab {
 public:
  enum { IDD = 512 };
  CZRKDReconstructionRNDTab() : CZRKDReconstructionTab(IDD) {}

  void SetReconstructionData(CZRKDData* data);
  BOOL OnInitDialog() override;
  void ApplyEditChanges() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  CButton m_chkExtendFov;  // 1140
  CNumEdit m_editMagnification;  // 1124
  CNumEdit m_editAntiAlias;      // 1121

 private:
  void ShowRecord();
  CStatic m_lblAntiAlias, m_lblX;
};

// CZRKDReconstructionServiceTab: the "Service" page: the reconstruction start angle (0..180), the
// automatic horizontal shift and the shift in mm. "Adjust Cassette Pos." is enabled on a V380
// device or by the registry switch bShowCassetteShiftControls, and does nothing.
class CZRKDReconstructionServiceTab : public CZRKDReconstructionTab {
  DECLARE_DYNCREATE(CZRKDReconstructionServiceTab)

 public:
  enum { IDD = 513 };
  CZRKDReconstructionServiceTab() : CZRKDReconstructionTab(IDD) {}

  void SetReconstructionData(CZRKDData* data);
  BOOL OnInitDialog() override;
  void ApplyEditChanges() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  CNumEdit m_editStartAngle;   // 1230
  CButton m_chkAutoAdjust;     // 1139
  CButton m_btnCassette;       // 1206
  CNumEdit m_editShift;        // 1123

 private:
  CStatic m_lblStartAngle, m_lblMm;
};
