// CTemplateCategoryBar: the category bar of the template dialog, in the place of the kit's
// outlook-style bar: one folder with a caption and its items (a text and an image of a 32 x 32
// image list each), single selection, no editing, renaming or dragging of folders or items. A click
// on an item (or ClickItem) selects it and sends the owner WM_COMMAND with the bar's id and code
// OBN_XT_ITEMCLICK; the clicked item's text is then GetItemText(GetSelectedItem()).
// User-interface thread.
#pragma once
#include <string>

#include "platform/ui/widgets/Control.h"

class CImageList;
class QLabel;
class QListWidget;

constexpr UINT OBN_XT_ITEMCLICK = 1;

class CTemplateCategoryBar : public CWnd {
 public:
  BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID);

  // Removes the folder and its items.
  void RemoveFolder();
  // The folder's caption; the bar shows its items only once it has one.
  void AddFolder(const std::wstring& caption);
  // Appends an item with an image of the list (-1: none).
  int InsertItem(const std::wstring& text, int nImage);
  void SetImageList(const CImageList* pImageList) { m_pImageList = pImageList; }

  bool HasFolder() const { return m_bFolder; }
  std::wstring GetFolderCaption() const;
  int GetItemCount() const;
  std::wstring GetItemText(int nItem) const;
  int GetSelectedItem() const;
  // Highlights the item without notifying.
  void SetSelectedItem(int nItem);
  // A click on the item: selected, then the owner is notified.
  void ClickItem(int nItem);
  QListWidget* GetListWidget() const { return m_pList; }

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  const CImageList* m_pImageList = nullptr;
  QLabel* m_pCaption = nullptr;
  QListWidget* m_pList = nullptr;
  bool m_bFolder = false;
};
