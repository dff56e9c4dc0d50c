// CListCtrl: a list control in icon mode over QListWidget. Items carry a text, an image (an index
// into the control's normal images, all of one size) and an item value; one item at most is
// selected. With LVS_EDITLABELS the label of an item is edited in place (F2 or a click on the
// selected item, or EditLabel): OnBeginLabelEdit may refuse the edit (TRUE), OnEndLabelEdit decides
// whether the typed text replaces the label (TRUE) or the old label stays (FALSE); Esc cancels
// without asking. A double click on an item reaches OnItemDblClk. The items flow in one row when
// SetSingleRow is on. CListView is a view whose client area is one such control; the control's
// handlers call the view's. User-interface thread only.
#pragma once
#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/widgets/View.h"

class QListWidget;

constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_EDITLABELS = 0x0200;

class CListCtrl : public CWnd {
 public:
  CListCtrl() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // The normal images (shown at their own size, the first image's).
  void SetImages(std::vector<QImage> images);
  const std::vector<QImage>& GetImages() const { return m_images; }
  // The new item's index (nItem clamped to the count), -1 without a window.
  int InsertItem(int nItem, const std::wstring& text, int nImage);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  std::wstring GetItemText(int nItem) const;
  BOOL SetItemText(int nItem, const std::wstring& text);
  int GetItemImage(int nItem) const;
  std::uintptr_t GetItemData(int nItem) const;
  BOOL SetItemData(int nItem, std::uintptr_t data);
  int GetSelectedItem() const;  // -1 for none
  void SetSelectedItem(int nItem);
  // Starts editing the item's label (when the style allows and OnBeginLabelEdit agrees); TRUE when
  // an editor is open.
  BOOL EditLabel(int nItem);
  // The size one item takes (icon, text line and spacing).
  QSize GetApproximateItemSize() const;
  // Items in one row left to right (no wrapping).
  void SetSingleRow(bool bSingleRow);
  QListWidget* GetListWidget() const;

  // TRUE refuses the edit.
  virtual BOOL OnBeginLabelEdit(int nItem) { (void)nItem; return FALSE; }
  // TRUE takes the text as the new label.
  virtual BOOL OnEndLabelEdit(int nItem, const std::wstring& text) { (void)nItem, (void)text; return TRUE; }
  virtual void OnItemDblClk(int nItem) { (void)nItem; }

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  DWORD m_dwStyle = 0;
  std::vector<QImage> m_images;
};

class CListView : public CView {
  DECLARE_DYNAMIC(CListView)

 public:
  CListView();
  ~CListView() override;
  CListCtrl& GetListCtrl() { return m_list; }
  const CListCtrl& GetListCtrl() const { return m_list; }

  // The style of the control, made with the view.
  DWORD m_dwListStyle = LVS_ICON | LVS_SINGLESEL | LVS_EDITLABELS;

  virtual BOOL OnBeginLabelEdit(int nItem) { (void)nItem; return FALSE; }
  virtual BOOL OnEndLabelEdit(int nItem, const std::wstring& text) { (void)nItem, (void)text; return TRUE; }
  virtual void OnItemDblClk(int nItem) { (void)nItem; }

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  class CViewList : public CListCtrl {
   public:
    explicit CViewList(CListView& view) : m_view(view) {}
    BOOL OnBeginLabelEdit(int nItem) override { return m_view.OnBeginLabelEdit(nItem); }
    BOOL OnEndLabelEdit(int nItem, const std::wstring& text) override { return m_view.OnEndLabelEdit(nItem, text); }
    void OnItemDblClk(int nItem) override { m_view.OnItemDblClk(nItem); }

   private:
    CListView& m_view;
  };
  CViewList m_list{*this};
};
