// CSLNRDicomStorageDialog ("DICOM Storage"): which images of the SLNR or TMJ layout go out as
// DICOM (axial, panorama, selected cross-sections), the target folder (only when they go to disk)
// and comments. Modes: 0 choices and folder, 1 choices only, 2 folder only, 3 neither; hidden rows
// close up and the dialog shortens. OK needs a ticked choice (hidden ones count) and, in the folder
// modes, a folder, which is offered for creation when missing; a refusal keeps the dialog open.
// Cancel leaves the members as they were. UI thread only.
#pragma once
#include <string>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/Edit.h"
#include "platform/uikit/BrowseEdit.h"
#include "viewer/slices/DicomStorageRequest.h"

class CSLNRDicomStorageDialog : public CDialog {
 public:
  enum {
    IDD = 543,
    IDC_IMAGES_GROUP = 1394,
    IDC_AXIAL = 1395,
    IDC_PANORAMA = 1139,
    IDC_CROSS_SECTIONS = 1140,
    IDC_FOLDER_LABEL = 1386,
    IDC_FOLDER = 1387,
    IDC_COMMENTS_LABEL = 1114,
    IDC_COMMENTS = 1116,
  };
  CSLNRDicomStorageDialog(CWnd* pParent, int nMode);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  void UpdateOkButton();
  void OnImageChoice();
  void OnChangeFolder();
  void ArrangeControls(int nMode);
  bool IsFolderMode() const { return m_nMode == 0 || m_nMode == 2; }

  BOOL m_bAxial = FALSE;
  BOOL m_bPanorama = FALSE;
  BOOL m_bCrossSections = FALSE;
  std::wstring m_strFolder;
  std::wstring m_strComments;
  int m_nMode;

  CButton m_groupImages, m_checkAxial, m_checkPanorama, m_checkCrossSections;
  CStatic m_labelFolder, m_labelComments;
  CXTPBrowseEdit m_editFolder;
  CEdit m_editComments;
  CButton m_btnOK, m_btnCancel;
};

// Runs the dialog for a layout frame's DICOM command: the request's mode, choices and folder in,
// the choices, folder and comments out on OK (true).
bool RunDicomStorageDialog(CDicomStorageRequest& request, CWnd* pParent);
// Gives a layout page (the SLNR or the TMJ frame) the dialog for its DICOM commands; other pages
// are left alone.
void InstallDicomStorageDialog(CWnd* pPage);
