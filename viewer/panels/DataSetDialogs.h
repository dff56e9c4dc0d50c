// The data-set dialogs of the document's save and open commands.
// - CSaveDataDialog ("Save Data Set"): a name, proposed (or "SLNR" when empty) and selected; OK is
//   enabled while the name is not empty and makes the entry name "<name>_<local time>".
// - COpenDatasetDialog ("Open Data Set"): lists the volumes of a folder (a row per identifier with
//   its viewing-state file, else its volume), and after OK on a state file its saved states, newest
//   first under "<Create a new data set>". OK on a state row ends with the folder, data-set and
//   status identifiers; the back button lists the volumes again; a folder tree, when shown, changes
//   the folder. Volumes show as large icons, states as details (data set 3 fifths of the width,
//   created one fifth, time the rest). The keys of the main accelerator table do nothing here but
//   Esc, which cancels (Enter does not press OK, the arrows do not move the selection).
// - CDataSetDialogs: the document's dialog service over both, with the main window as parent.
// User-interface thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/Edit.h"
#include "viewer/document/DocumentViewLinks.h"
#include "viewer/document/SellanDocFiles.h"

class QAbstractItemView;
class QFileSystemModel;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

class CSaveDataDialog : public CDialog {
 public:
  enum { IDD = 367, IDC_NAME = 1061 };
  CSaveDataDialog(const std::wstring& strProposed, CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  std::wstring m_strName;    // the typed name
  std::wstring m_strResult;  // "<name>_%Y/%m/%d(%a)%H:%M:%S" after OK, empty after Cancel
  CEdit m_editName;
  CButton m_buttonOK;
};

class COpenDatasetDialog : public CDialog {
 public:
  enum {
    IDD = 548, IDC_TREE = 1408, IDC_LIST = 1131, IDC_BACK = 1064, IDC_LABEL = 1396
  };
  enum ListMode { kNothing = 1, kVolumes = 2, kDataSets = 4 };
  explicit COpenDatasetDialog(CWnd* pParent);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The volumes of m_strFolder; the saved states of a viewing-state file.
  void ListVolumes();
  void ListDataSets(const std::wstring& strPath);
  void OnBack();
  // The folder tree chose a folder.
  void OnFolderSelected(const std::wstring& strFolder);
  // Each row's texts (the first column) and image (1 volume, 2 state file or data set).
  struct Row {
    std::wstring strText;
    int iImage;
  };
  const std::vector<Row>& GetRows() const { return m_rows; }
  void SelectRow(int iRow);
  int GetSelectedRow() const;
  bool IsOKEnabled() const;
  // The list as shown: the large-icon view of the volumes or the details view of the states.
  QAbstractItemView* GetListView() const;
  bool IsDetailsView() const { return m_bDetails; }

  std::wstring m_strFolder, m_strDataSetID, m_strStatusID;
  BOOL m_bShowFolderTree = FALSE, m_bShowBackButton = TRUE;
  int m_iListMode = kNothing;

 private:
  void AddRow(const std::vector<std::wstring>& columns, int iImage);
  void ClearRows();
  void UpdateOK();
  // Details with multiple selection, or large icons with single selection.
  void ShowDetails(bool bDetails);
  std::vector<Row> m_rows;
  StatusCatalogue m_catalogue;
  QStandardItemModel* m_pRows = nullptr;
  QStackedWidget* m_pListPages = nullptr;
  QTreeView* m_pDetails = nullptr;
  QListView* m_pIcons = nullptr;
  bool m_bDetails = false;
  QTreeView* m_pTree = nullptr;
  QFileSystemModel* m_pTreeModel = nullptr;
  QLabel* m_pLabel = nullptr;
  QPushButton* m_pBack = nullptr;
  QPushButton* m_pOK = nullptr;
  bool m_bInitialising = false;
};

class CDataSetDialogs : public IDataSetDialogs {
 public:
  explicit CDataSetDialogs(CWnd* pParent = nullptr) : m_pParent(pParent) {}
  void SetParent(CWnd* pParent) { m_pParent = pParent; }
  bool AskDataSetName(const std::wstring& strProposed, std::wstring& strName) override;
  bool OpenDataSet(OpenDataSetRequest& request) override;

 private:
  CWnd* m_pParent;
};
