// CDataView: the "Data" tree of the shortcut bar's Data page. For the document's data folder it
// lists the volume identifiers with a volume file and, under each, the saved viewing states by
// day (latest day on top, latest time first within a day) below "<Create a new data set>".
// - Hierarchy mode (bShowVolumeHierarchy): every "CT_<id>.vol" of the folder, split at '.' into
//   nested items (12 > 12.3), plus the item "0" (the volume without identifier); otherwise one item
//   for the document's volume. A volume item gets its data sets when it is made.
// - A double click on a data set opens it; on "<Create a new data set>" it opens the volume with a
//   fresh state and, when that load succeeds, drops the airway marking. A date item only expands.
// - Export (33190, when routed here) hands the selected data sets to the host link: a date item
//   stands for its day, a volume item for all its sets.
// - Data-set items own their status identifier texts (item value: the text's address; volume and
//   new-set items 0, date items all bits set).
// UI thread only.
#pragma once
#include <QIcon>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/TreeCtrl.h"
#include "platform/ui/widgets/View.h"
#include "viewer/document/DocumentLinks.h"

class CSellanDoc;

class CDataView : public CView {
  DECLARE_DYNCREATE(CDataView)

 public:
  enum : UINT { IDC_TREE = 59671, ID_FILE_EXPORT = 33190, IDS_NEW_DATA_SET = 171, IDS_CONFIRM_DELETE = 173 };
  static constexpr std::uint64_t kDateItem = ~std::uint64_t{0};

  CDataView();
  ~CDataView() override;

  void SetRootFolder(const std::wstring& strPath);
  void RebuildTree(const std::wstring& strFolder);
  void AddVolumeIDToTree(const std::wstring& strVolumeID, BOOL bHierarchy);
  void AddDataSetToTree(const std::wstring& strFolder, const std::wstring& strVolumeID, HTREEITEM hItemRoot);
  void ExpandTree();
  void DeleteAllTreeItems();
  HTREEITEM FindItem(const std::wstring& strText, BOOL bCaseSensitive, BOOL bDownward, BOOL bWholeText,
                     HTREEITEM hStart);
  // Volume text -> (root folder, volume text, status identifiers in visiting order).
  void GetSelectedItemMap(std::map<std::wstring, CDatasetInfo>& mapSelected, BOOL bConfirmDelete);

  void OnNMDblclk();
  void OnFileExport();
  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  int OnCreate() override;
  void OnDestroy() override;
  void OnSize(UINT nType, int cx, int cy) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  // The text of the day of a key in the user's locale (short date, no user overrides); "Invalid
  // DateTime" for an invalid key, empty for a null one.
  static std::wstring DateText(const QDateTime& when);
  static std::wstring TimeText(const QDateTime& when);

  // The tree: the window that has the focus, so the commands it is given go on to the view.
  class CDataTree : public CTreeCtrl {
   public:
    explicit CDataTree(CDataView& view) : m_view(view) {}
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override { return m_view.OnCmdMsg(nID, nCode, pExtra); }

   private:
    CDataView& m_view;
  };
  CTreeCtrl& GetTreeCtrl() { return m_tree; }
  const std::wstring& GetRootFolder() const { return m_strRootFolder; }
  BOOL IsFolderValid() const { return m_bFolderValid; }

 private:
  CSellanDoc* GetSellanDoc() const;
  // The status identifier of an item's value; empty for 0 and date items.
  std::wstring StatusOf(HTREEITEM hItem) const;
  // The volume item of a leaf: its parent, or its parent's parent under a date item.
  HTREEITEM VolumeItemOf(HTREEITEM hItem) const;
  HTREEITEM InsertVolumeItem(const std::wstring& strID, HTREEITEM hParent);

  int m_iLogChannel;
  std::vector<QIcon> m_images;
  std::wstring m_strRootFolder;
  BOOL m_bFolderValid = FALSE;
  CDataTree m_tree{*this};
  std::vector<std::unique_ptr<std::wstring>> m_statusTexts;
};
