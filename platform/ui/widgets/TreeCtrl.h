// CTreeCtrl: a tree control over QTreeWidget. Items carry a text, a normal and a selected image of
// the image list and a 64-bit item value. With multiple selection on, the user extends the
// selection with Ctrl and Shift; GetSelectedList answers the selected items in the depth-first
// order (first child, then next sibling, then the next sibling of the nearest ancestor), which
// GetNextItem and GetPrevItem walk one item at a time. A double click on an item makes it the
// selected item and sends TVN_DBLCLK (a WM_COMMAND code) to the owner. User-interface thread only.
#pragma once
#include <QColor>
#include <QIcon>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/widgets/Control.h"

class QTreeWidget;
class QTreeWidgetItem;

using HTREEITEM = QTreeWidgetItem*;
// Insert positions: the tree's top level, the first and the last place among the siblings.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));

constexpr UINT TVE_COLLAPSE = 0x1;
constexpr UINT TVE_EXPAND = 0x2;
constexpr UINT TVE_TOGGLE = 0x3;
constexpr UINT TVN_DBLCLK = 0xFFFD;  // the double click's code (NM_DBLCLK as a command code)
constexpr DWORD TVS_HASBUTTONS = 0x1;
constexpr DWORD TVS_HASLINES = 0x2;
constexpr DWORD TVS_SHOWSELALWAYS = 0x20;

class CTreeCtrl : public CWnd {
 public:
  CTreeCtrl() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  QTreeWidget* GetTree() const;
  void ModifyStyle(DWORD dwRemove, DWORD dwAdd);
  DWORD GetStyle() const { return m_dwStyle; }

  // The images by index; items refer to them by index.
  void SetImageList(std::vector<QIcon> images);
  const std::vector<QIcon>& GetImageList() const { return m_images; }

  // hParent TVI_ROOT (or null): the top level; hInsertAfter TVI_FIRST, TVI_LAST or a sibling.
  HTREEITEM InsertItem(const std::wstring& text, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);
  BOOL DeleteItem(HTREEITEM hItem);
  BOOL DeleteAllItems();
  int GetCount() const;

  std::wstring GetItemText(HTREEITEM hItem) const;
  std::uint64_t GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, std::uint64_t data);
  // Normal and selected image indices; FALSE for no item.
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;

  HTREEITEM GetRootItem() const;  // the first top-level item
  HTREEITEM GetChildItem(HTREEITEM hItem) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetParentItem(HTREEITEM hItem) const;
  BOOL ItemHasChildren(HTREEITEM hItem) const;
  // The depth-first walk: the next item, null after the last; the previous item, null before the
  // first. GetLastItem: the last item of the walk.
  HTREEITEM GetNextItem(HTREEITEM hItem) const;
  HTREEITEM GetPrevItem(HTREEITEM hItem) const;
  HTREEITEM GetLastItem() const;

  BOOL Expand(HTREEITEM hItem, UINT nCode);
  BOOL IsExpanded(HTREEITEM hItem) const;

  // The current (focused) item; selecting it makes it the only selected one.
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM hItem);

  void EnableMultiSelect(BOOL bMultiSelect);
  BOOL IsMultiSelect() const { return m_bMultiSelect; }
  BOOL IsSelected(HTREEITEM hItem) const;
  // Adds the item to the selection or takes it out, leaving the others.
  void SetItemSelected(HTREEITEM hItem, BOOL bSelected);
  std::vector<HTREEITEM> GetSelectedList() const;
  // Selects (or deselects) every descendant of the item.
  void SelectChildren(HTREEITEM hParent, BOOL bSelect = TRUE);

  void SetRedraw(BOOL bRedraw);
  void ScrollToOrigin();
  void SetBkColor(const QColor& color);
  void SetTextColor(const QColor& color);

  // As the user's double click on the item.
  void DoubleClickItem(HTREEITEM hItem);

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void ApplyStyle();
  DWORD m_dwStyle = 0;
  BOOL m_bMultiSelect = FALSE;
  std::vector<QIcon> m_images;
};
