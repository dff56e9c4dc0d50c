// CXTPTabControl: a strip of tab items over the pages they own, with the selection kept by the
// control itself.
// - Items carry a caption, an image index into the control's icons and an optional page window;
//   the selected item's page fills the area below the strip, every other page is hidden.
// - Items can be invisible (no tab in the strip) and disabled (shown greyed, a click does nothing).
//   Making the selected item invisible or disabled keeps it selected and sends no notification.
//   The selected item's caption is drawn in the text colour even while it or the strip is disabled.
// - Selecting another item (click or SetCurSel) asks the notification handler with
//   TCN_SELCHANGING first (a nonzero answer vetoes), hides the old page, shows the new one, then
//   sends TCN_SELCHANGE. Selecting the selected item does nothing. The first item inserted while
//   nothing is selected becomes selected. Programs may select invisible or disabled items; the
//   mouse may not.
// User-interface thread only.
#pragma once
#include <QIcon>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"
#include "platform/uikit/ImageList.h"

class QToolButton;

constexpr int TCN_SELCHANGE = -551;
constexpr int TCN_SELCHANGING = -552;

class CXTPTabControl;

class CXTPTabManagerItem {
 public:
  int GetIndex() const { return m_nIndex; }
  const std::wstring& GetCaption() const { return m_strCaption; }
  void SetCaption(const std::wstring& caption);
  CWnd* GetHandle() const { return m_pPage; }
  int GetImageIndex() const { return m_nImage; }
  void SetImageIndex(int nImage);
  BOOL IsVisible() const { return m_bVisible; }
  void SetVisible(BOOL bVisible);
  BOOL IsEnabled() const { return m_bEnabled; }
  void SetEnabled(BOOL bEnabled);
  BOOL IsSelected() const;

 private:
  friend class CXTPTabControl;
  CXTPTabControl* m_pControl = nullptr;
  int m_nIndex = 0;
  std::wstring m_strCaption;
  CWnd* m_pPage = nullptr;
  int m_nImage = -1;
  BOOL m_bVisible = TRUE;
  BOOL m_bEnabled = TRUE;
  QToolButton* m_pButton = nullptr;
};

class CXTPTabControl : public CWnd {
 public:
  CXTPTabControl();
  ~CXTPTabControl() override;

  // Inserts before nItem (at the end when out of range); the page (may be null) is not owned.
  CXTPTabManagerItem* InsertItem(int nItem, const std::wstring& caption, CWnd* pPage = nullptr,
                                 int nImage = -1);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CXTPTabManagerItem* GetItem(int nItem) const;  // null when out of range

  int GetCurSel() const;  // -1 when nothing is selected
  // False when the index is out of range or a TCN_SELCHANGING answer vetoed; true otherwise
  // (also when the item was selected already).
  bool SetCurSel(int nItem);
  CXTPTabManagerItem* GetSelectedItem() const { return GetItem(GetCurSel()); }
  void SetSelectedItem(CXTPTabManagerItem* pItem) {
    if (pItem) SetCurSel(pItem->GetIndex());
  }

  // Icons by image index (16 x 16); an index without an icon shows none.
  void SetImageList(std::vector<QIcon> icons);
  void SetImageList(const CImageList& list);
  // The strip's look; only stored (1 and 3 look the same here).
  void SetAppearance(int nAppearance) { m_nAppearance = nAppearance; }
  int GetAppearance() const { return m_nAppearance; }

  // TCN_SELCHANGING and TCN_SELCHANGE; a nonzero answer to TCN_SELCHANGING keeps the selection.
  void SetNotifyHandler(std::function<LRESULT(int nCode)> handler) { m_notify = std::move(handler); }

  // The strip button of an item (tests click it); null when out of range.
  QToolButton* GetItemButton(int nItem) const;
  // The page area below the strip, in client coordinates.
  CRect GetPageRect() const;

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  friend class CXTPTabManagerItem;
  void UpdateButton(CXTPTabManagerItem& item);
  void ApplyButtonPalette(CXTPTabManagerItem& item);
  void Reindex();
  void LayoutPages();
  void OnItemClicked(CXTPTabManagerItem* pItem);

  std::vector<std::unique_ptr<CXTPTabManagerItem>> m_items;
  CXTPTabManagerItem* m_pSelected = nullptr;
  std::vector<QIcon> m_icons;
  int m_nAppearance = 0;
  std::function<LRESULT(int)> m_notify;
  QWidget* m_pStrip = nullptr;
};
