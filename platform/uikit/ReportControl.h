// CXTPReportControl: a list of records in columns over a QTreeView. A column shows text, an image
// of the control's image list (icon column: the record item's icon index) or a check box (check
// column: the item's checked state, toggled by the user). Populate shows the records added since
// the last Populate; an empty list shows the paint manager's empty-list text (empty: nothing). The
// paint manager's background and text colours apply at Populate and RedrawControl.
// Rows can be selected several at once (click, Ctrl and Shift clicks); a text column made editable
// opens its in-place editor on a click into the focused cell (not on the first click); a committed
// edit sets the item's caption and calls the value-changed handler. A double click and a right
// click on the list call their handlers with the row under the point (-1 off the rows). Only the
// user's selection changes are reported; the program's own (SetRowSelected, SelectAllRows,
// ClearSelection) are not.
// Sorting: a click on a sortable column's header sorts the records by that column, ascending; a
// second click on the same header sorts them descending. The items compare themselves (Compare):
// check boxes by their state (unchecked first), numbers as numbers, dates as dates, other text
// case-insensitively with embedded numbers compared by value (one total order over any captions),
// icons by their index. The sort is
// stable, keeps the selected records selected and holds over later Populate calls; row indices
// follow the sorted order (GetRecord(i) is the record shown in row i).
// Everything runs on the user-interface thread.
#pragma once
#include <QColor>
#include <QDateTime>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/core/RuntimeClass.h"
#include "platform/ui/widgets/View.h"
#include "platform/ui/widgets/Wnd.h"
#include "platform/uikit/ImageList.h"

class QTreeView;
class QStandardItemModel;
class QStandardItem;

// Records and items are run-time classes (created by name), so a program's own row and cell
// classes can register below them.
class CXTPReportRecordItem : public CObject {
  DECLARE_DYNCREATE(CXTPReportRecordItem)

 public:
  explicit CXTPReportRecordItem(const std::wstring& text = L"") : m_strText(text) {}
  const std::wstring& GetCaption() const { return m_strText; }
  void SetCaption(const std::wstring& text) { m_strText = text; }
  int GetIconIndex() const { return m_nIcon; }
  void SetIconIndex(int n) { m_nIcon = n; }
  bool HasCheckbox() const { return m_bHasCheck; }
  void HasCheckbox(bool b) { m_bHasCheck = b; }
  bool IsChecked() const { return m_bChecked; }
  void SetChecked(bool b) { m_bChecked = b; }
  // Sort order against another item of the same column: below 0, 0 or above 0.
  virtual int Compare(const CXTPReportRecordItem* pOther) const;

 private:
  std::wstring m_strText;
  int m_nIcon = -1;
  bool m_bHasCheck = false;
  bool m_bChecked = false;
};

// An item that shows its caption as text.
class CXTPReportRecordItemText : public CXTPReportRecordItem {
  DECLARE_DYNCREATE(CXTPReportRecordItemText)

 public:
  explicit CXTPReportRecordItemText(const std::wstring& text = L"") : CXTPReportRecordItem(text) {}
};

// A number shown in a format ("%g" by default, through the C locale) and sorted by its value.
class CXTPReportRecordItemNumber : public CXTPReportRecordItem {
  DECLARE_DYNCREATE(CXTPReportRecordItemNumber)

 public:
  explicit CXTPReportRecordItemNumber(double dValue = 0, const char* pszFormat = "%g");
  double GetValue() const { return m_dValue; }
  int Compare(const CXTPReportRecordItem* pOther) const override;

 private:
  double m_dValue;
};

// A date and time shown as the caller's text (empty: the user's locale's short date, " - " and
// its time) and sorted by time.
class CXTPReportRecordItemDateTime : public CXTPReportRecordItem {
  DECLARE_DYNCREATE(CXTPReportRecordItemDateTime)

 public:
  explicit CXTPReportRecordItemDateTime(const QDateTime& value = QDateTime(), const std::wstring& text = L"");
  const QDateTime& GetValue() const { return m_value; }
  // The user's locale's short date, " - " and its time (seconds included); empty when not valid.
  static std::wstring LocaleText(const QDateTime& value);
  int Compare(const CXTPReportRecordItem* pOther) const override;

 private:
  QDateTime m_value;
};

class CXTPReportRecord : public CObject {
  DECLARE_DYNCREATE(CXTPReportRecord)

 public:
  CXTPReportRecordItem* AddItem(CXTPReportRecordItem* pItem);  // takes it
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CXTPReportRecordItem* GetItem(int i) const;  // null out of range
  // Data the program keeps with the record (an object id, for example).
  std::uintptr_t m_dwData = 0;

 private:
  std::vector<std::unique_ptr<CXTPReportRecordItem>> m_items;
};

struct CXTPReportPaintManager {
  CXTPReportPaintManager();
  QColor m_clrControlBack;
  QColor m_clrWindowText;
  std::wstring m_strNoItems;  // the kit's empty-list text
};

enum class ReportColumnKind { Text, Icon, Check };

class CXTPReportControl : public CWnd {
 public:
  CXTPReportControl();
  ~CXTPReportControl() override;

  // Column index = record item index.
  void AddColumn(const std::wstring& caption, int nWidth, ReportColumnKind kind = ReportColumnKind::Text);
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  // A text column whose cells the user edits in place.
  void SetColumnEditable(int nColumn, bool bEditable);
  // The column that takes the width the others leave (none at first: the last one stretches).
  void SetFillColumn(int nColumn);
  // The width that shows the other columns at their widths and the filling column's caption whole
  // (with a sort mark), with room for the frame and the vertical scroll bar.
  int GetNeededWidth() const;
  // Header clicks sort by a sortable column (every column is at first).
  void SetColumnSortable(int nColumn, bool bSortable);
  // The header shows image n of the image list (-1: none).
  void SetColumnHeaderImage(int nColumn, int nImage);
  // Sorts by the column and shows the records again (-1: no sort; the records keep their order).
  void SortBy(int nColumn, bool bAscending);
  int GetSortColumn() const { return m_nSortColumn; }
  bool IsSortAscending() const { return m_bSortAscending; }
  CXTPReportRecord* AddRecord(CXTPReportRecord* pRecord);  // takes it
  void RemoveAllRecords();  // and the selection
  void RemoveRecord(int nRow);  // the record and its row; the others keep their selection
  int GetRecordCount() const { return static_cast<int>(m_records.size()); }
  CXTPReportRecord* GetRecord(int i) const;
  void SetImageList(CImageList* pImageList) { m_pImageList = pImageList; }
  void Populate();
  void RedrawControl();
  CXTPReportPaintManager* GetPaintManager() { return &m_paintManager; }
  QTreeView* GetTreeView() const { return m_pView; }
  // Selection: the selected rows in the order they were selected.
  std::vector<int> GetSelectedRows() const;
  bool IsRowSelected(int nRow) const;
  void SetRowSelected(int nRow, bool bSelected);
  void SelectAllRows();
  void ClearSelection();
  // Shows the record's items again in its row (after the program changed them).
  void RefreshRow(int nRow);
  // The row at a point of the control's client area, -1 when none.
  int HitTestRow(CPoint point) const;
  // The text the in-place editor of the row's cell shows (for tests: the editor's commit).
  void EditCell(int nRow, int nColumn, const std::wstring& text);
  // Called when the user toggles a check box: record, column.
  std::function<void(CXTPReportRecord*, int)> m_onCheckChanged;
  // Called when an in-place edit changed a cell: record, column.
  std::function<void(CXTPReportRecord*, int)> m_onValueChanged;
  // A double click (client point) and a right click (screen point) on the list: row or -1.
  std::function<void(int, CPoint)> m_onDblClick;
  std::function<void(int, CPoint)> m_onRClick;
  std::function<void()> m_onSelChanged;

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  struct Column {
    std::wstring caption;
    int width;
    ReportColumnKind kind;
    bool editable = false;
    bool sortable = true;
    int headerImage = -1;
  };
  int m_nFillColumn = -1;
  void OnHeaderClicked(int nColumn);
  void SortRecords();
  void FillModel();
  void ApplyColours();
  void ConnectSelection();
  void FillCell(QStandardItem* cell, const CXTPReportRecordItem* ri, int nColumn) const;
  void CacheIcons();  // the image list's pictures, made once per Populate
  std::vector<Column> m_columns;
  std::vector<int> m_selectionOrder;
  std::vector<std::unique_ptr<CXTPReportRecord>> m_records;
  CImageList* m_pImageList = nullptr;
  std::vector<QPixmap> m_icons;
  CXTPReportPaintManager m_paintManager;
  QTreeView* m_pView = nullptr;
  QStandardItemModel* m_pModel = nullptr;
  bool m_bPopulating = false;
  bool m_bProgrammatic = false;  // selection changed by the program: no report
  int m_nSortColumn = -1;
  bool m_bSortAscending = true;
};

// A view that is one report control (id 100) filling it.
class CXTPReportView : public CView {
  DECLARE_DYNAMIC(CXTPReportView)

 public:
  CXTPReportControl& GetReportCtrl() { return m_wndReport; }
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDraw(CDC*) override {}

 private:
  CXTPReportControl m_wndReport;
};
