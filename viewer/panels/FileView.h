// CFileView: the "Files" panel of the shortcut bar's Main page: D-HDD, D-PACS, Reslice, Save and
// Export. Every button but Reslice opens the menu of the active layout below itself (on a click
// and on its drop-down part); the commands go to this panel or the main window's routing.
// - Export is always off; Save follows the document's CanSaveDataset; D-HDD, D-PACS and Reslice
//   need a loaded volume, a valid reslice record (allowed values, given only by the host) and a
//   layout other than the airway one, D-HDD and D-PACS also their feature bit (0x10, 0x8).
// - The XYZ DICOM series commands (33371-33380) go to the XYZ view as WMU_CREATE_SERIES; they are
//   enabled with their feature bit, a loaded volume, the host database and a valid record.
// - Reslice runs the reslice dialog (mode 3, the Z axis, the full range) on the document's record;
//   OK keeps the folder as strSliceFolder, hands the Z series to the host link and resets the record.
// UI thread only.
#pragma once
#include <array>

#include "platform/uikit/XTPButton.h"
#include "viewer/windows/BaseFormView.h"

class CSellanDoc;

class CFileView : public CBaseFormView {
  DECLARE_DYNCREATE(CFileView)

 public:
  enum {
    IDD = 530,
    IDC_DICOM_SAVE = 1371,
    IDC_DICOM_STORE = 1148,
    IDC_RESLICE = 1147,
    IDC_SAVE = 1179,
    IDC_EXPORT = 1374,
  };
  CFileView();
  ~CFileView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The buttons keep their size and their distance to the right edge of the 177-unit template.
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  void OnDicomSaveButton();
  void OnDicomStoreButton();
  void OnSaveButton();
  void OnExportButton();
  void OnCreateSeries(UINT nID);
  void OnUpdateDicomSaveSeries(CCmdUI* pCmdUI);
  void OnUpdateDicomStoreSeries(CCmdUI* pCmdUI);
  void OnReSliceSavingTo2D();

  CXTPButton m_btnDicomSave, m_btnDicomStore, m_btnReslice, m_btnSave, m_btnExport;

 private:
  CSellanDoc* GetSellanDoc() const;
  bool CanUseSeriesCommand(DWORD dwFeature) const;
};
