// The shortcut bar: a window with category buttons stacked at its bottom (each a caption with an
// icon, the selected one's client window filling the area above them, a gripper between the two),
// and the panes that categories usually show: a vertical stack of collapsible items, each a
// caption over one child window of a given height. A paint manager draws everything; programs
// subclass it and override its hooks.
//
// Layout of a pane: the pane caption (when shown), then per item its top margin, its caption (when
// shown, the paint manager's caption height), its window (when expanded, the item's height) and its
// bottom margin. A click on a shown caption of an expandable item toggles it. Windows of collapsed
// items are hidden. A pane taller than its window shows a vertical scroll bar at its right (the
// items narrowed by it) and scrolls with it and with the wheel; a pane that asks for it gives its
// last item, while expanded, the room the other items leave (at least four caption heights).
//
// Categories that do not fit as rows (the client window keeping its minimum height above them)
// move, in their order, into one collapsed row at the very bottom: square buttons of the item size,
// right-aligned, showing only the small image; buttons that find no room there are not shown. Rows
// keep the first categories. A row draws the large image when the row is high enough for it, else
// the small image, as the collapsed buttons do.
//
// Colours are the kit's indexes: 9 caption text, 12 application workspace, 15 button face, 16 button shadow, 18 button text, 20 button
// highlight come from the application palette; 30-33, 36, 45 and 50 are the kit's accent colours.
// Everything runs on the user-interface thread.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"

class QPainter;
class CXTPShortcutBar;
class CXTPShortcutBarPane;

// A kit colour by index (see above); black for an index the kit does not have.
QColor GetXtremeColor(int nIndex);
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;

// The images of one category icon; null images are missing ones. The state images are of the
// large size; the small image (16 pixels) has no states of its own.
struct CXTPShortcutBarIcon {
  QImage normal;
  QImage hot;
  QImage checked;   // the on-state image
  QImage disabled;
  QImage shadow;
  QImage faded;
  QImage small;     // drawn where the bar shows the category small
  // The hot image, else the normal one.
  const QImage& GetHotImage() const { return hot.isNull() ? normal : hot; }
  // The faded image, else one made from the normal image (lighter), else the normal image.
  QImage GetFadedImage() const;
  // The icon drawn small: the small image alone (its states made from it), else this icon scaled.
  CXTPShortcutBarIcon GetSmallIcon() const;
  // The small image's size, else 16 x 16.
  QSize GetSmallSize() const;
};

// A category button of the bar.
class CXTPShortcutBarItem {
 public:
  CXTPShortcutBarItem(CXTPShortcutBar* pBar, int nID, CWnd* pClient);
  int GetID() const { return m_nID; }
  const std::wstring& GetCaption() const { return m_strCaption; }
  void SetCaption(const std::wstring& caption) { m_strCaption = caption; }
  CWnd* GetClientWindow() const { return m_pClient; }
  CXTPShortcutBar* GetShortcutBar() const { return m_pBar; }
  bool IsSelected() const;
  bool IsHot() const;
  bool IsPressed() const;
  bool IsEnabled() const { return m_bEnabled; }
  void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
  bool IsChecked() const { return m_bChecked; }
  void SetChecked(bool bChecked) { m_bChecked = bChecked; }
  QRect GetItemRect() const { return m_rcItem; }  // empty when the button has no room
  // True for a row; false for a button of the collapsed row.
  bool IsExpanded() const { return m_bExpanded; }
  // Null when the icon has neither a large nor a small image.
  CXTPShortcutBarIcon* GetIcon() { return m_icon.normal.isNull() && m_icon.small.isNull() ? nullptr : &m_icon; }
  void SetIcon(CXTPShortcutBarIcon icon) { m_icon = std::move(icon); }

 private:
  friend class CXTPShortcutBar;
  CXTPShortcutBar* m_pBar;
  int m_nID;
  CWnd* m_pClient;
  std::wstring m_strCaption;
  bool m_bEnabled = true;
  bool m_bChecked = false;
  bool m_bExpanded = true;
  QRect m_rcItem;
  CXTPShortcutBarIcon m_icon;
};

// An item of a pane: a caption over one child window.
class CXTPShortcutBarPaneItem {
 public:
  CXTPShortcutBarPaneItem(CXTPShortcutBarPane* pPane, const std::wstring& caption, CWnd* pWnd, int nHeight);
  const std::wstring& GetCaption() const { return m_strCaption; }
  CWnd* GetWindow() const { return m_pWnd; }
  CXTPShortcutBarPane* GetPane() const { return m_pPane; }
  int GetHeight() const { return m_nHeight; }
  void SetHeight(int nHeight);
  bool IsExpanded() const { return m_bExpanded; }
  void SetExpanded(bool bExpanded);  // re-lays out the pane when it changes
  bool IsExpandable() const { return m_bExpandable; }
  void SetExpandable(bool bExpandable) { m_bExpandable = bExpandable; }
  bool GetShowCaption() const { return m_bShowCaption; }
  void ShowCaption(bool bShow);
  QRect GetCaptionRect() const { return m_rcCaption; }  // empty when the caption is not shown

 private:
  friend class CXTPShortcutBarPane;
  CXTPShortcutBarPane* m_pPane;
  std::wstring m_strCaption;
  CWnd* m_pWnd;
  int m_nHeight;
  bool m_bExpanded = true;
  bool m_bExpandable = true;
  bool m_bShowCaption = true;
  QRect m_rcCaption;
};

// Draws the bar and its panes. Heights are pixels.
class CXTPShortcutBarPaintManager {
 public:
  CXTPShortcutBarPaintManager();
  virtual ~CXTPShortcutBarPaintManager() = default;

  virtual void FillShortcutBar(QPainter& painter, CXTPShortcutBar* pBar);
  virtual void DrawShortcutBarFrame(QPainter& painter, CXTPShortcutBar* pBar);
  virtual void DrawShortcutItem(QPainter& painter, CXTPShortcutBarItem* pItem);
  // Draws the collapsed row's background (its buttons are drawn as items after it).
  virtual void DrawCollapsedRow(QPainter& painter, CXTPShortcutBar* pBar, const QRect& rc);
  // Draws the gripper in the rectangle (when bDraw) and answers its height.
  virtual int DrawGripper(QPainter& painter, CXTPShortcutBar* pBar, const QRect& rc, bool bDraw);
  // Draws the pane's caption in its rectangle (when bDraw) and answers the caption height.
  virtual int DrawPaneCaption(QPainter& painter, CXTPShortcutBarPane* pPane, const QRect& rc, bool bDraw);
  // Draws an item caption (when bDraw) and answers the caption height.
  virtual int DrawPaneItemCaption(QPainter& painter, CXTPShortcutBarPaneItem* pItem, bool bDraw);
  // bSelected: the icon's button is hot (under the mouse); bChecked: it is in the on state.
  virtual void DrawImage(QPainter& painter, QPoint pt, QSize sz, CXTPShortcutBarIcon* pImage, bool bSelected,
                         bool bPressed, bool bChecked, bool bEnabled);

  QFont m_fntText;  // the categories' captions
  QFont m_fntPaneCaption;
  QFont m_fntPaneItemCaption;
  int m_nPaneItemCaptionHeight = 19;
  QMargins m_rcCaptionMargin{4, 2, 4, 2};  // text margins inside an item caption
  int m_nGripperHeight = 7;

 protected:
  // Draws the item's image through DrawImage: in a row the large image at the left when the row is
  // high enough for it, else the small one; in the collapsed row the small image centred. Answers
  // the x where a row's caption starts.
  int DrawItemIcon(QPainter& painter, CXTPShortcutBarItem* pItem);
};

class CXTPShortcutBar : public CWnd {
 public:
  CXTPShortcutBar();
  ~CXTPShortcutBar() override;

  // A category for the window (shown while the category is selected); its caption is the string
  // id's text. The bar keeps the window's ownership where it was.
  CXTPShortcutBarItem* AddItem(UINT nID, CWnd* pWnd);
  // True when the item was there.
  bool RemoveItem(int nID);
  CXTPShortcutBarItem* FindItem(int nID) const;
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CXTPShortcutBarItem* GetItem(int nIndex) const;
  void SelectItem(CXTPShortcutBarItem* pItem);
  CXTPShortcutBarItem* GetSelectedItem() const { return m_pSelected; }
  CXTPShortcutBarItem* GetHotItem() const { return m_pHot; }
  CXTPShortcutBarItem* GetPressedItem() const { return m_pPressed; }

  // Takes the paint manager (null: the kit's own); the previous one is deleted.
  void SetCustomTheme(CXTPShortcutBarPaintManager* pPaintManager);
  // The kit's own themes by number: every number gives the default paint manager here.
  void SetTheme(int nTheme);
  int GetTheme() const { return m_nTheme; }
  CXTPShortcutBarPaintManager* GetPaintManager() const { return m_pPaintManager.get(); }
  int GetItemSize() const { return m_nItemSize; }
  void SetItemSize(int nSize);
  // The height the client window keeps before categories move into the collapsed row (0 at
  // construction).
  void SetMinimumClientHeight(int nHeight);
  int GetMinimumClientHeight() const { return m_nMinClientHeight; }
  // The collapsed row; empty while every category is a row.
  QRect GetCollapsedRowRect() const { return m_rcCollapsedRow; }
  // The width the categories' windows need (a pane: its items' windows' minimum widths and its
  // scroll bar; another window: its minimum width), with the bar's frame.
  int GetNeededWidth() const;

  void RecalcLayout();
  CXTPShortcutBarItem* HitTest(QPoint pt) const;

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;

 private:
  std::vector<std::unique_ptr<CXTPShortcutBarItem>> m_items;
  std::unique_ptr<CXTPShortcutBarPaintManager> m_pPaintManager;
  CXTPShortcutBarItem* m_pSelected = nullptr;
  CXTPShortcutBarItem* m_pHot = nullptr;
  CXTPShortcutBarItem* m_pPressed = nullptr;
  int m_nTheme = 0;
  int m_nItemSize = 32;
  int m_nMinClientHeight = 0;
  QRect m_rcGripper;
  QRect m_rcCollapsedRow;
};

class QScrollBar;

class CXTPShortcutBarPane : public CWnd {
 public:
  CXTPShortcutBarPane();
  ~CXTPShortcutBarPane() override;

  // Creates the pane window as a child of the bar, with the caption.
  BOOL Create(const std::wstring& caption, CXTPShortcutBar* pParent);
  CXTPShortcutBar* GetShortcutBar() const { return m_pBar; }
  const std::wstring& GetCaption() const { return m_strCaption; }

  // An item for the window (a child of this pane), expanded, expandable, caption shown.
  CXTPShortcutBarPaneItem* AddItem(const std::wstring& caption, CWnd* pWnd, int nHeight);
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  CXTPShortcutBarPaneItem* GetItem(int nIndex) const;
  // Pixels above and below every item (5 each at construction).
  void SetIndent(int nTop, int nBottom);
  int GetIndentTop() const { return m_nIndentTop; }
  int GetIndentBottom() const { return m_nIndentBottom; }
  void ShowCaption(bool bShow);
  bool IsCaptionVisible() const { return m_bShowCaption; }
  QRect GetCaptionRect() const { return m_rcCaption; }

  // The last item, while expanded, takes the room the other items leave (off at construction).
  void SetLastItemFillsPane(bool bFill);
  // How far the items are scrolled up, in pixels; 0 while they fit.
  int GetScrollPos() const { return m_nScrollPos; }
  // Scrolls to the position, kept within the items' overflow.
  void SetScrollPos(int nPos);
  // The scroll bar, shown while the items do not fit; null before the window exists.
  QScrollBar* GetScrollBar() const { return m_pScrollBar; }
  // The widest minimum width of the items' windows, with room for the scroll bar.
  int GetNeededWidth() const;

  void RecalcLayout();
  // The item whose shown caption holds the point; null when none.
  CXTPShortcutBarPaneItem* HitTestCaption(QPoint pt) const;

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT nType, int cx, int cy) override;
  // Toggles the expandable item whose caption is under the point.
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  // Scrolls the items while they do not fit (also for the wheel its windows leave unhandled).
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

 protected:
  std::vector<std::unique_ptr<CXTPShortcutBarPaneItem>> m_items;

 private:
  CXTPShortcutBar* m_pBar = nullptr;
  std::wstring m_strCaption;
  int m_nIndentTop = 5;
  int m_nIndentBottom = 5;
  bool m_bShowCaption = true;
  QRect m_rcCaption;
  bool m_bLastItemFills = false;
  int m_nScrollPos = 0;
  bool m_bInLayout = false;
  QScrollBar* m_pScrollBar = nullptr;  // a child of the pane's widget
};
