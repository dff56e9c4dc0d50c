// Galleries: a collection of items (id, caption, icon, payload) shared by the gallery controls
// that show it as a grid in a menu or tool-bar popup.
// - CXTPControlGalleryItems: the items and their common size; galleries showing it follow its
//   changes. A new item's caption is the string of its id unless given.
// - CXTPControlGallery: a grid of the items; columns = control width / item width (at least 1),
//   visible rows = control height / item height (at least 1). When the items need more rows than
//   are visible a vertical scroll bar appears beside the grid (the widget grows by its width) and
//   the wheel or the bar scrolls by rows. A click on an item records it (GetClickedItem) and calls
//   the click handler; the popup it sits in closes. The collection's selected item (the current
//   value's, set by the owner) is drawn checked in every gallery showing it.
// - CXTPControlGalleryItem draws itself (Draw): the hot item filled with the highlight, a checked
//   one framed, then its icon or else its caption. Owners may add items of their own classes that
//   draw otherwise.
// User-interface thread only.
#pragma once
#include <QIcon>
#include <QPalette>
#include <QWidget>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/core/WinGeometry.h"

class QPainter;
class QScrollBar;
class QWidgetAction;
class CXTPControlGallery;

class CXTPControlGalleryItem {
 public:
  CXTPControlGalleryItem() = default;
  CXTPControlGalleryItem(UINT nID, const std::wstring& caption) : m_nID(nID), m_strCaption(caption) {}
  virtual ~CXTPControlGalleryItem() = default;
  CXTPControlGalleryItem(const CXTPControlGalleryItem&) = delete;
  CXTPControlGalleryItem& operator=(const CXTPControlGalleryItem&) = delete;

  // Paints the item in its rectangle of the gallery: hot under the mouse, checked when it is the
  // collection's selected item.
  virtual void Draw(QPainter& painter, const QRect& rect, const QPalette& palette, bool bHot, bool bChecked) const;

  UINT GetID() const { return m_nID; }
  int GetIndex() const { return m_nIndex; }
  const std::wstring& GetCaption() const { return m_strCaption; }
  void SetCaption(const std::wstring& caption) { m_strCaption = caption; }
  const QIcon& GetIcon() const { return m_icon; }
  void SetIcon(const QIcon& icon) { m_icon = icon; }
  // A number or an object the owner hangs on the item (a data set's identifier, for example).
  std::uintptr_t GetData() const { return m_dwData; }
  void SetData(std::uintptr_t dwData) { m_dwData = dwData; }
  const std::any& GetPayload() const { return m_payload; }
  void SetPayload(std::any payload) { m_payload = std::move(payload); }

 private:
  friend class CXTPControlGalleryItems;
  UINT m_nID = 0;
  int m_nIndex = 0;
  std::wstring m_strCaption;
  QIcon m_icon;
  std::uintptr_t m_dwData = 0;
  std::any m_payload;
};

class CXTPControlGalleryItems {
 public:
  explicit CXTPControlGalleryItems(UINT nID = 0) : m_nID(nID) {}
  ~CXTPControlGalleryItems();
  CXTPControlGalleryItems(const CXTPControlGalleryItems&) = delete;
  CXTPControlGalleryItems& operator=(const CXTPControlGalleryItems&) = delete;

  UINT GetID() const { return m_nID; }
  // Caption: the given text, else the string of the id (empty when it has none).
  CXTPControlGalleryItem* AddItem(UINT nID, const QIcon& icon = QIcon(), const std::wstring* pCaption = nullptr);
  CXTPControlGalleryItem* AddItem(UINT nID, const std::wstring& caption, const QIcon& icon = QIcon()) {
    return AddItem(nID, icon, &caption);
  }
  // An item made by the owner, with its id and caption, appended; the collection owns it.
  CXTPControlGalleryItem* AddItem(std::unique_ptr<CXTPControlGalleryItem> pItem);
  void RemoveAll();
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CXTPControlGalleryItem* GetItem(int nIndex) const;  // null when out of range
  CXTPControlGalleryItem* FindItem(UINT nID) const;
  void SetItemSize(CSize size);
  CSize GetItemSize() const { return m_itemSize; }
  // The selected item's index, -1 for none (also after RemoveAll); an index out of range selects none.
  void SetSelectedItem(int nIndex);
  int GetSelectedItem() const { return m_nSelected; }

 private:
  friend class CXTPControlGallery;
  void Changed();

  UINT m_nID;
  int m_nSelected = -1;
  std::vector<std::unique_ptr<CXTPControlGalleryItem>> m_items;
  CSize m_itemSize;
  std::vector<CXTPControlGallery*> m_views;
};

class CXTPControlGallery : public QWidget {
 public:
  CXTPControlGallery(std::shared_ptr<CXTPControlGalleryItems> items, UINT nID, QWidget* pParent = nullptr);
  ~CXTPControlGallery() override;

  UINT GetID() const { return m_nID; }
  CXTPControlGalleryItems* GetItems() const { return m_items.get(); }
  // The grid's size in pixels (without the scroll bar).
  void SetControlSize(CSize size);
  CSize GetControlSize() const { return m_controlSize; }

  int GetColumns() const;
  int GetVisibleRows() const;
  int GetTotalRows() const;
  bool IsScrollBarVisible() const;
  QScrollBar* GetScrollBar() const { return m_pScrollBar; }
  int GetTopRow() const;
  // The item under a point of the widget, or -1; its rectangle (for tests and drawing).
  int HitTest(const QPoint& point) const;
  QRect GetItemRect(int nIndex) const;

  CXTPControlGalleryItem* GetClickedItem() const { return m_pClicked; }
  void SetClickHandler(std::function<void(CXTPControlGallery*, CXTPControlGalleryItem*)> handler) {
    m_onClick = std::move(handler);
  }

  // An action holding this gallery, for a menu or a tool-bar button's popup.
  QWidgetAction* CreateAction(QObject* pParent);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CXTPControlGalleryItems;
  void ItemsChanged();

  std::shared_ptr<CXTPControlGalleryItems> m_items;
  UINT m_nID;
  CSize m_controlSize;
  QScrollBar* m_pScrollBar = nullptr;
  int m_nHot = -1;
  CXTPControlGalleryItem* m_pClicked = nullptr;
  std::function<void(CXTPControlGallery*, CXTPControlGalleryItem*)> m_onClick;
};
