/*
 * Lays out, paints and handles the mouse for a bar of category buttons and for the scrolling panes
 * shown above them. Both windows follow the same path: a change of state calls RecalcLayout, which
 * stores rectangles in the items, and painting and hit tests then read those rectangles, so a
 * layout has to come before either. The layouts ask the paint manager for heights through its
 * drawing hooks with bDraw false, which keeps measured and painted sizes in step. Selected, hot
 * and pressed are pointers held by the bar, and the items find their own state by comparing
 * themselves with these. The panes borrow the paint manager of their bar and have none of their
 * own.
 */
#include "platform/uikit/ShortcutBar.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/core/StringTable.h"

QColor GetXtremeColor(int nIndex) {
  // The palette is read anew on each call, so a changed application palette shows at the next
  // paint without any cache to refresh.
  const QPalette pal = QApplication::palette();
  switch (nIndex) {
    // The text of captions and of panes drawn on the theme's light texture: the palette's window
    // text, not the text on a highlight (white).
    case COLOR_CAPTIONTEXT: return pal.color(QPalette::WindowText);
    case COLOR_APPWORKSPACE: return pal.color(QPalette::Mid);
    case COLOR_BTNFACE: return pal.color(QPalette::Button);
    case COLOR_BTNSHADOW: return pal.color(QPalette::Dark);
    case COLOR_BTNTEXT: return pal.color(QPalette::ButtonText);
    case COLOR_BTNHIGHLIGHT: return pal.color(QPalette::Light);
    // The kit's accents: bar background, hot fill and frame, pressed/selected-hot fill, selected
    // fill, accent text, accent frame.
    case 30: return QColor(0xDA, 0xE4, 0xF2);
    case 31: return QColor(0xFF, 0xE7, 0xA2);
    case 32: return QColor(0xD2, 0xA8, 0x4B);
    case 33: return QColor(0xF8, 0xB3, 0x4C);
    case 36: return QColor(0xFB, 0xD4, 0x7E);
    case 45: return QColor(0x1E, 0x39, 0x5B);
    case 50: return QColor(0x8C, 0x6A, 0x2E);
    default: return QColor(Qt::black);
  }
}

// Averages each colour channel with 255 and keeps the alpha: a channel of 100 becomes (100 + 255)
// / 2 = 177. The result is not stored in the icon, so each call without a ready faded image does
// the work again.
QImage CXTPShortcutBarIcon::GetFadedImage() const {
  if (!faded.isNull()) return faded;
  if (normal.isNull()) return normal;
  // The loop below reads each scan line as 32-bit QRgb values, which needs this format. Its
  // colours are not premultiplied, so they can be lightened without regard to the alpha.
  QImage out = normal.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      line[x] = qRgba((qRed(p) + 255) / 2, (qGreen(p) + 255) / 2, (qBlue(p) + 255) / 2, qAlpha(p));
    }
  }
  return out;
}

// With a small image, the returned icon has null state images, so DrawImage falls back to its
// normal image even for a disabled item. Without one, the whole icon comes back, and the caller
// scales it by drawing it at GetSmallSize.
CXTPShortcutBarIcon CXTPShortcutBarIcon::GetSmallIcon() const {
  if (small.isNull()) return *this;
  CXTPShortcutBarIcon icon;
  icon.normal = small;
  return icon;
}

QSize CXTPShortcutBarIcon::GetSmallSize() const { return small.isNull() ? QSize(16, 16) : small.size(); }

// --- items -------------------------------------------------------------------------------------

CXTPShortcutBarItem::CXTPShortcutBarItem(CXTPShortcutBar* pBar, int nID, CWnd* pClient)
    : m_pBar(pBar), m_nID(nID), m_pClient(pClient) {}
// The bar holds a single pointer for each of these three states, so at most one item can be
// selected, hot or pressed at a time, and no flag in an item has to be reset.
bool CXTPShortcutBarItem::IsSelected() const { return m_pBar->GetSelectedItem() == this; }
bool CXTPShortcutBarItem::IsHot() const { return m_pBar->GetHotItem() == this; }
bool CXTPShortcutBarItem::IsPressed() const { return m_pBar->GetPressedItem() == this; }

CXTPShortcutBarPaneItem::CXTPShortcutBarPaneItem(CXTPShortcutBarPane* pPane, const std::wstring& caption,
                                                 CWnd* pWnd, int nHeight)
    : m_pPane(pPane), m_strCaption(caption), m_pWnd(pWnd), m_nHeight(nHeight) {}

// The new height is a wish: the pane's layout raises it to the minimum of the window's own layout,
// and a filling last item may get another height altogether.
void CXTPShortcutBarPaneItem::SetHeight(int nHeight) {
  m_nHeight = nHeight;
  m_pPane->RecalcLayout();
}

void CXTPShortcutBarPaneItem::SetExpanded(bool bExpanded) {
  // An unchanged state skips the layout, which would move and show the windows again.
  if (m_bExpanded == bExpanded) return;
  m_bExpanded = bExpanded;
  m_pPane->RecalcLayout();
}

void CXTPShortcutBarPaneItem::ShowCaption(bool bShow) {
  m_bShowCaption = bShow;
  m_pPane->RecalcLayout();
}

// --- paint manager -----------------------------------------------------------------------------

CXTPShortcutBarPaintManager::CXTPShortcutBarPaintManager() {
  // The sizes are in pixels. The pane caption's height follows from its font, but the item
  // caption's height is the separate m_nPaneItemCaptionHeight, so a subclass that enlarges
  // m_fntPaneItemCaption has to raise that too.
  m_fntText = QFont(QStringLiteral("DejaVu Sans"));
  m_fntText.setPixelSize(11);
  m_fntText.setBold(true);
  m_fntPaneCaption = QFont(QStringLiteral("DejaVu Sans"));
  m_fntPaneCaption.setPixelSize(14);
  m_fntPaneCaption.setBold(true);
  m_fntPaneItemCaption = QFont(QStringLiteral("DejaVu Sans"));
  m_fntPaneItemCaption.setPixelSize(11);
  m_fntPaneItemCaption.setBold(true);
}

void CXTPShortcutBarPaintManager::FillShortcutBar(QPainter& painter, CXTPShortcutBar* pBar) {
  RECT rc;
  pBar->GetClientRect(&rc);
  painter.fillRect(QRect(0, 0, rc.right, rc.bottom), GetXtremeColor(COLOR_BTNFACE));
}

void CXTPShortcutBarPaintManager::DrawShortcutBarFrame(QPainter& painter, CXTPShortcutBar* pBar) {
  RECT rc;
  pBar->GetClientRect(&rc);
  painter.setPen(GetXtremeColor(COLOR_BTNSHADOW));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, hence
  // the - 1: in a client 200 wide, the edges fall on pixels 0 and 199.
  painter.drawRect(QRect(0, 0, rc.right - 1, rc.bottom - 1));
}

// Selected and pressed share one fill and win over hot. The line along the top edge separates the
// button from whatever lies above it.
void CXTPShortcutBarPaintManager::DrawShortcutItem(QPainter& painter, CXTPShortcutBarItem* pItem) {
  const QRect rc = pItem->GetItemRect();
  QColor fill = GetXtremeColor(COLOR_BTNFACE);
  if (pItem->IsSelected() || pItem->IsPressed())
    fill = GetXtremeColor(COLOR_BTNHIGHLIGHT);
  else if (pItem->IsHot())
    fill = GetXtremeColor(COLOR_BTNFACE).lighter(110);
  painter.fillRect(rc, fill);
  painter.setPen(GetXtremeColor(COLOR_BTNSHADOW));
  painter.drawLine(rc.topLeft(), rc.topRight());
  const int textLeft = DrawItemIcon(painter, pItem);
  // A button of the collapsed row is a square with room for its image alone, so the caption is
  // left out.
  if (!pItem->IsExpanded()) return;
  painter.setPen(GetXtremeColor(COLOR_BTNTEXT));
  painter.setFont(m_fntText);
  painter.drawText(QRect(textLeft, rc.top(), rc.right() - textLeft, rc.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdWString(pItem->GetCaption()));
}

void CXTPShortcutBarPaintManager::DrawCollapsedRow(QPainter& painter, CXTPShortcutBar*, const QRect& rc) {
  painter.setPen(GetXtremeColor(COLOR_BTNSHADOW));
  painter.drawLine(rc.topLeft(), rc.topRight());
}

int CXTPShortcutBarPaintManager::DrawItemIcon(QPainter& painter, CXTPShortcutBarItem* pItem) {
  const QRect rc = pItem->GetItemRect();
  CXTPShortcutBarIcon* pIcon = pItem->GetIcon();
  // Without an icon, the caption moves left to where the image would have started.
  if (!pIcon) return rc.left() + 6;
  // The large image must fit the row unscaled: a row 32 pixels high takes an image 32 high, while
  // one of 48 gives way to the small image.
  const bool large = pItem->IsExpanded() && !pIcon->normal.isNull() && pIcon->normal.height() <= rc.height();
  // This copy lives until the end of the method because DrawImage receives a pointer to it.
  CXTPShortcutBarIcon smallIcon;
  if (!large) smallIcon = pIcon->GetSmallIcon();
  const QSize sz = large ? pIcon->normal.size() : pIcon->GetSmallSize();
  const QPoint at = pItem->IsExpanded() ? QPoint(rc.left() + 6, rc.center().y() - sz.height() / 2)
                                        : QPoint(rc.left() + (rc.width() - sz.width()) / 2,
                                                 rc.top() + (rc.height() - sz.height()) / 2);
  DrawImage(painter, at, sz, large ? pIcon : &smallIcon, pItem->IsHot(), pItem->IsPressed(), pItem->IsChecked(),
            pItem->IsEnabled());
  // Six pixels on either side of the image: for a row starting at x = 1 and an image 24 wide, the
  // caption starts at 1 + 6 + 24 + 6 = 37.
  return rc.left() + 6 + sz.width() + 6;
}

// The height is returned whether or not anything is drawn, so RecalcLayout can measure with an
// empty rectangle. An override may answer 0 or less for no gripper; the layout treats a negative
// height as 0.
int CXTPShortcutBarPaintManager::DrawGripper(QPainter& painter, CXTPShortcutBar*, const QRect& rc, bool bDraw) {
  if (bDraw) {
    painter.fillRect(rc, GetXtremeColor(COLOR_BTNFACE));
    painter.setPen(GetXtremeColor(COLOR_BTNSHADOW));
    // Gives five dots, at -8, -4, 0, 4 and 8 pixels from the centre.
    for (int x = rc.center().x() - 8; x <= rc.center().x() + 8; x += 4) painter.drawPoint(x, rc.center().y());
  }
  return m_nGripperHeight;
}

int CXTPShortcutBarPaintManager::DrawPaneCaption(QPainter& painter, CXTPShortcutBarPane* pPane, const QRect& rc,
                                                 bool bDraw) {
  // The font's height plus 8 pixels of padding. The pane's layout reserves exactly this height, so
  // an override that draws a taller caption has to return the taller value.
  const int height = QFontMetrics(m_fntPaneCaption).height() + 8;
  if (bDraw) {
    painter.fillRect(rc, GetXtremeColor(COLOR_BTNSHADOW));
    painter.setPen(GetXtremeColor(COLOR_BTNHIGHLIGHT));
    painter.setFont(m_fntPaneCaption);
    painter.drawText(rc.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdWString(pPane->GetCaption()));
  }
  return height;
}

// The rectangle comes from the item, where the pane's last layout stored it. When measuring, that
// rectangle is not read, since it may not be set yet.
int CXTPShortcutBarPaintManager::DrawPaneItemCaption(QPainter& painter, CXTPShortcutBarPaneItem* pItem, bool bDraw) {
  if (bDraw) {
    const QRect rc = pItem->GetCaptionRect();
    painter.fillRect(rc, GetXtremeColor(COLOR_BTNFACE).darker(105));
    painter.setPen(GetXtremeColor(COLOR_BTNTEXT));
    painter.setFont(m_fntPaneItemCaption);
    painter.drawText(rc.marginsRemoved(m_rcCaptionMargin), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QString::fromStdWString(pItem->GetCaption()));
  }
  return m_nPaneItemCaptionHeight;
}

// The hot, pressed and checked flags have no effect here; they are passed for subclasses that draw
// these states. A disabled item without a disabled image looks like an enabled one. The image is
// stretched to sz, which is how a large image serves as a small one.
void CXTPShortcutBarPaintManager::DrawImage(QPainter& painter, QPoint pt, QSize sz, CXTPShortcutBarIcon* pImage,
                                            bool, bool, bool, bool bEnabled) {
  if (!pImage) return;
  const QImage& img = !bEnabled && !pImage->disabled.isNull() ? pImage->disabled : pImage->normal;
  painter.drawImage(QRect(pt, sz), img);
}

// --- bar ---------------------------------------------------------------------------------------

CXTPShortcutBar::CXTPShortcutBar() : m_pPaintManager(std::make_unique<CXTPShortcutBarPaintManager>()) {}
CXTPShortcutBar::~CXTPShortcutBar() = default;

// The returned pointer stays valid as more items are added, because the vector holds unique_ptrs
// and growing it moves only those. It ends with RemoveItem or with the bar.
CXTPShortcutBarItem* CXTPShortcutBar::AddItem(UINT nID, CWnd* pWnd) {
  auto item = std::make_unique<CXTPShortcutBarItem>(this, static_cast<int>(nID), pWnd);
  std::wstring caption;
  plat::ui::LoadString(nID, caption);
  item->SetCaption(caption);
  m_items.push_back(std::move(item));
  // The window is hidden before a possible selection, since SelectItem shows the first item's
  // window. In the other order, that window would end up hidden, and later ones have to stay
  // hidden until they are selected.
  if (pWnd && pWnd->GetWidget()) pWnd->ShowWindow(SW_HIDE);
  if (!m_pSelected) SelectItem(m_items.back().get());
  RecalcLayout();
  return m_items.back().get();
}

// Removes the first item with the id. If it was selected, the first remaining item takes its
// place; with none left, the selection is null.
bool CXTPShortcutBar::RemoveItem(int nID) {
  auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& p) { return p->GetID() == nID; });
  if (it == m_items.end()) return false;
  CXTPShortcutBarItem* gone = it->get();
  // The hot and pressed pointers are cleared before the item is destroyed, as a later mouse event
  // or paint would otherwise use a dangling pointer.
  if (m_pHot == gone) m_pHot = nullptr;
  if (m_pPressed == gone) m_pPressed = nullptr;
  const bool wasSelected = m_pSelected == gone;
  if (wasSelected && gone->GetClientWindow() && gone->GetClientWindow()->GetWidget())
    gone->GetClientWindow()->ShowWindow(SW_HIDE);
  m_items.erase(it);
  if (wasSelected) {
    // This has to be null before SelectItem runs, because SelectItem hides the window of the old
    // selection through this pointer, and the item behind it is already destroyed.
    m_pSelected = nullptr;
    if (!m_items.empty()) SelectItem(m_items.front().get());
  }
  RecalcLayout();
  return true;
}

CXTPShortcutBarItem* CXTPShortcutBar::FindItem(int nID) const {
  for (const auto& p : m_items)
    if (p->GetID() == nID) return p.get();
  return nullptr;
}

CXTPShortcutBarItem* CXTPShortcutBar::GetItem(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(nIndex)].get();
}

// Null is accepted and leaves the bar with no client window shown. Selecting the current item
// again does nothing.
void CXTPShortcutBar::SelectItem(CXTPShortcutBarItem* pItem) {
  if (pItem == m_pSelected) return;
  if (m_pSelected && m_pSelected->GetClientWindow() && m_pSelected->GetClientWindow()->GetWidget())
    m_pSelected->GetClientWindow()->ShowWindow(SW_HIDE);
  m_pSelected = pItem;
  // The layout moves the selected item's window only, so it runs after the pointer changes and
  // before the window is shown; the window then appears in its final place.
  RecalcLayout();
  if (m_pSelected && m_pSelected->GetClientWindow() && m_pSelected->GetClientWindow()->GetWidget())
    m_pSelected->GetClientWindow()->ShowWindow(SW_SHOW);
  Invalidate();
}

void CXTPShortcutBar::SetCustomTheme(CXTPShortcutBarPaintManager* pPaintManager) {
  // The bar owns the manager from here on and deletes it, so it must have been created with new.
  // Heights may differ between managers, hence the new layout.
  m_pPaintManager.reset(pPaintManager ? pPaintManager : new CXTPShortcutBarPaintManager);
  RecalcLayout();
  Invalidate();
}

void CXTPShortcutBar::SetTheme(int nTheme) {
  m_nTheme = nTheme;
  // This also deletes a custom paint manager set earlier, so a program that wants both has to call
  // SetCustomTheme afterwards.
  SetCustomTheme(nullptr);
}

void CXTPShortcutBar::SetItemSize(int nSize) {
  m_nItemSize = nSize;
  RecalcLayout();
}

void CXTPShortcutBar::SetMinimumClientHeight(int nHeight) {
  m_nMinClientHeight = std::max(0, nHeight);
  RecalcLayout();
}

// Works from the bottom edge upwards: collapsed row, category rows, gripper, and what is left for
// the client window. Example: client height 400, item size 32, gripper 7, minimum client height
// 200 and 6 items give room = 400 - 2 - 7 - 200 = 191. The 6 rows need 192, so 191 / 32 - 1 = 4
// stay rows and 2 collapse. The rows then start at 239, the gripper at 232, and the client window
// gets 231 pixels.
void CXTPShortcutBar::RecalcLayout() {
  if (!GetWidget()) return;
  RECT rc;
  GetClientRect(&rc);
  // The measuring hooks take a painter by reference, so a one-pixel image supplies one; nothing
  // drawn on it is used.
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter painter(&scratch);
  const int gripper = m_pPaintManager->DrawGripper(painter, this, QRect(), false);
  // At least 1, as the size is a divisor below and SetItemSize stores any number.
  const int size = std::max(m_nItemSize, 1);
  const int count = GetItemCount();
  // Rows for every category while the client keeps its minimum; else the collapsed row takes one
  // row's height and as many of the first categories as still fit stay rows.
  const int room = rc.bottom - 2 - std::max(gripper, 0) - m_nMinClientHeight;
  int rows = count;
  // The - 1 pays for the collapsed row itself. The upper bound of count - 1 makes sure that at
  // least one item collapses, and its outer max keeps the clamp's bounds in order when there are
  // no items.
  if (count * size > room) rows = std::clamp(room / size - 1, 0, std::max(count - 1, 0));
  int bottom = rc.bottom - 1;
  m_rcCollapsedRow = QRect();
  if (rows < count) {
    m_rcCollapsedRow = QRect(1, bottom - size, rc.right - 2, size);
    bottom -= size;
    // Starts so that the last button ends at the row's right edge. With a row from 1 to 198 and
    // two buttons of 32, they start at 199 - 64 = 135 and at 167.
    int x = m_rcCollapsedRow.right() + 1 - (count - rows) * size;
    for (int i = rows; i < count; ++i, x += size) {
      CXTPShortcutBarItem* item = m_items[static_cast<std::size_t>(i)].get();
      item->m_bExpanded = false;
      // When the buttons outgrow the row, the earliest collapsed ones would start left of it. They
      // get an empty rectangle, which OnPaint skips and HitTest cannot match.
      item->m_rcItem = x >= m_rcCollapsedRow.left() ? QRect(x, m_rcCollapsedRow.top(), size, size) : QRect();
    }
  }
  // Runs backwards because the rows are stacked upwards, which leaves the first category on top.
  for (int i = rows - 1; i >= 0; --i) {
    CXTPShortcutBarItem* item = m_items[static_cast<std::size_t>(i)].get();
    item->m_bExpanded = true;
    item->m_rcItem = QRect(1, bottom - size, rc.right - 2, size);
    bottom -= size;
  }
  m_rcGripper = QRect(1, bottom - std::max(gripper, 0), rc.right - 2, std::max(gripper, 0));
  const int clientBottom = gripper < 0 ? bottom : m_rcGripper.top();
  // Windows of unselected items keep their old position until SelectItem lays out again. The lower
  // edge is held at 1 or more, so a very low bar gives an empty rectangle and not an inverted one.
  if (m_pSelected && m_pSelected->GetClientWindow() && m_pSelected->GetClientWindow()->GetWidget())
    m_pSelected->GetClientWindow()->MoveWindow(CRect(1, 1, rc.right - 1, std::max(1, clientBottom)));
  Invalidate();
}

int CXTPShortcutBar::GetNeededWidth() const {
  int need = 0;
  for (const auto& item : m_items) {
    const CWnd* pClient = item->GetClientWindow();
    // The cast gives null for a null client too, so the next branch tests the pointer again. Only
    // a pane adds room for a scroll bar.
    if (const auto* pPane = dynamic_cast<const CXTPShortcutBarPane*>(pClient))
      need = std::max(need, pPane->GetNeededWidth());
    else if (pClient && pClient->GetWidget())
      need = std::max(need, pClient->GetWidget()->minimumWidth());
  }
  return need + 2;  // the client window lies within the frame's pixel at each side
}

CXTPShortcutBarItem* CXTPShortcutBar::HitTest(QPoint pt) const {
  for (const auto& p : m_items)
    if (p->m_rcItem.contains(pt)) return p.get();
  return nullptr;
}

void CXTPShortcutBar::OnPaint() {
  // The order matters, since later calls paint over earlier ones: background, gripper, collapsed
  // row, the buttons lying on that row, and the frame last so that nothing covers it.
  QPainter painter(&BackingImage());
  m_pPaintManager->FillShortcutBar(painter, this);
  if (m_rcGripper.height() > 0) m_pPaintManager->DrawGripper(painter, this, m_rcGripper, true);
  if (!m_rcCollapsedRow.isEmpty()) m_pPaintManager->DrawCollapsedRow(painter, this, m_rcCollapsedRow);
  for (const auto& p : m_items)
    if (!p->GetItemRect().isEmpty()) m_pPaintManager->DrawShortcutItem(painter, p.get());
  m_pPaintManager->DrawShortcutBarFrame(painter, this);
}

void CXTPShortcutBar::OnSize(UINT, int, int) { RecalcLayout(); }

void CXTPShortcutBar::OnMouseMove(UINT, CPoint point) {
  CXTPShortcutBarItem* hot = HitTest(QPoint(point.x, point.y));
  if (hot != m_pHot) {
    m_pHot = hot;
    Invalidate();
  }
}

void CXTPShortcutBar::OnMouseLeave() {
  if (m_pHot) {
    m_pHot = nullptr;
    Invalidate();
  }
}

void CXTPShortcutBar::OnLButtonDown(UINT, CPoint point) {
  m_pPressed = HitTest(QPoint(point.x, point.y));
  m_pHot = m_pPressed;  // the button is pressed where the mouse is
  if (m_pPressed) {
    // The capture brings the button-up message here even when the mouse is released outside the
    // bar; without it, the item could stay pressed.
    SetCapture();
    Invalidate();
  }
}

// Selects only when the button is released over the item where it was pressed, so dragging away
// cancels the click. A disabled item shows as pressed but is not selected.
void CXTPShortcutBar::OnLButtonUp(UINT, CPoint point) {
  // The state is taken and cleared first, so the repaint caused by SelectItem no longer finds a
  // pressed item.
  CXTPShortcutBarItem* pressed = m_pPressed;
  m_pPressed = nullptr;
  if (GetCapture() == this) ReleaseCapture();
  if (pressed && pressed == HitTest(QPoint(point.x, point.y)) && pressed->IsEnabled()) SelectItem(pressed);
  Invalidate();
}

// --- pane --------------------------------------------------------------------------------------

CXTPShortcutBarPane::CXTPShortcutBarPane() = default;
CXTPShortcutBarPane::~CXTPShortcutBarPane() = default;

BOOL CXTPShortcutBarPane::Create(const std::wstring& caption, CXTPShortcutBar* pParent) {
  // The bar's window has to exist already; otherwise this fails before any member is changed.
  if (!pParent || !pParent->GetWidget()) return FALSE;
  m_pBar = pParent;
  m_strCaption = caption;
  // Created with an empty rectangle, as the bar's layout sizes the pane once its category is
  // selected.
  return CWnd::Create(pParent, CRect(0, 0, 0, 0), 0, false);
}

// The pane owns the item but not the window. The returned pointer stays valid as further items are
// added.
CXTPShortcutBarPaneItem* CXTPShortcutBarPane::AddItem(const std::wstring& caption, CWnd* pWnd, int nHeight) {
  m_items.push_back(std::make_unique<CXTPShortcutBarPaneItem>(this, caption, pWnd, nHeight));
  RecalcLayout();
  return m_items.back().get();
}

CXTPShortcutBarPaneItem* CXTPShortcutBarPane::GetItem(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetItemCount()) return nullptr;
  return m_items[static_cast<std::size_t>(nIndex)].get();
}

void CXTPShortcutBarPane::SetIndent(int nTop, int nBottom) {
  m_nIndentTop = nTop;
  m_nIndentBottom = nBottom;
  RecalcLayout();
}

void CXTPShortcutBarPane::ShowCaption(bool bShow) {
  m_bShowCaption = bShow;
  RecalcLayout();
}

void CXTPShortcutBarPane::SetLastItemFillsPane(bool bFill) {
  m_bLastItemFills = bFill;
  RecalcLayout();
}

void CXTPShortcutBarPane::SetScrollPos(int nPos) {
  // Stored unchecked, as the layout clamps it to the overflow, which it has to compute anyway.
  m_nScrollPos = nPos;
  RecalcLayout();
}

// Measures everything first, then decides on the scroll bar, then places the captions and windows.
// The m_bInLayout flag stops calls made from within, such as one from the scroll bar's
// valueChanged; it is cleared only at the end, so a new early return in between would block every
// later layout.
void CXTPShortcutBarPane::RecalcLayout() {
  if (!GetWidget() || !m_pBar || m_bInLayout) return;
  m_bInLayout = true;
  RECT rc;
  GetClientRect(&rc);
  CXTPShortcutBarPaintManager* pm = m_pBar->GetPaintManager();
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter painter(&scratch);
  const int captionHeight = m_bShowCaption ? pm->DrawPaneCaption(painter, this, QRect(), false) : 0;
  const auto itemCaptionHeight = [&](CXTPShortcutBarPaneItem* item) {
    return item->m_bShowCaption ? pm->DrawPaneItemCaption(painter, item, false) : 0;
  };
  // An item is never lower than its window's layout needs (the pane scrolls instead).
  const auto itemHeight = [](const CXTPShortcutBarPaneItem* item) {
    const QWidget* pWidget = item->m_pWnd ? item->m_pWnd->GetWidget() : nullptr;
    // The size hint counts only for a widget that has a layout; for others, the item's height is
    // used as given.
    return std::max(item->m_nHeight, pWidget && pWidget->layout() ? pWidget->minimumSizeHint().height() : 0);
  };
  // Collapsed items still count with their margins and caption. With a 25-pixel pane caption and
  // items of 100 and 150 under 19-pixel captions and 5-pixel margins, the total is 25 + 129 + 179
  // = 333.
  int total = captionHeight;
  for (const auto& item : m_items)
    total += m_nIndentTop + itemCaptionHeight(item.get()) + (item->m_bExpanded ? itemHeight(item.get()) : 0) +
             m_nIndentBottom;
  // A filling last item takes the room the others leave, down to four caption heights; below that
  // it keeps its own height and the pane scrolls.
  int lastHeight = m_items.empty() ? 0 : itemHeight(m_items.back().get());
  // Continuing those numbers, the others take 333 - 150 = 183. In a pane 400 high, 183 + 76 fits,
  // so the last item gets 217 and the total is exactly 400. At 300 it shrinks to 117. At 240 it
  // does not fit: the item keeps 150 and the pane scrolls over 333 - 240 = 93 pixels.
  if (m_bLastItemFills && !m_items.empty() && m_items.back()->m_bExpanded) {
    const int others = total - lastHeight;
    if (others + 4 * std::max(1, pm->m_nPaneItemCaptionHeight) <= rc.bottom) {
      lastHeight = static_cast<int>(rc.bottom) - others;
      total = others + lastHeight;
    }
  }

  // Items that do not fit scroll under a bar at the right.
  if (!m_pScrollBar) {
    m_pScrollBar = new QScrollBar(Qt::Vertical, GetWidget());
    m_pScrollBar->hide();
    // Only changes made by the user or by other code scroll the pane; those the layout makes
    // itself arrive while m_bInLayout is set and are dropped. The scroll bar as context ends the
    // connection together with it.
    QObject::connect(m_pScrollBar, &QScrollBar::valueChanged, m_pScrollBar, [this](int value) {
      if (!m_bInLayout) SetScrollPos(value);
    });
  }
  const bool bScroll = rc.bottom > 0 && total > rc.bottom;
  const int barWidth = bScroll ? m_pScrollBar->sizeHint().width() : 0;
  const int width = std::max(0, static_cast<int>(rc.right) - barWidth);
  // Clamping on each layout pulls the position back when the content shrinks, for instance after
  // an item is collapsed, so no empty space is left below the items.
  m_nScrollPos = bScroll ? std::clamp(m_nScrollPos, 0, total - rc.bottom) : 0;
  // The range is set before the value, because QScrollBar limits a value to its current range.
  m_pScrollBar->setRange(0, bScroll ? total - rc.bottom : 0);
  m_pScrollBar->setPageStep(std::max(1, static_cast<int>(rc.bottom)));
  m_pScrollBar->setSingleStep(std::max(1, pm->m_nPaneItemCaptionHeight));
  m_pScrollBar->setValue(m_nScrollPos);
  m_pScrollBar->setGeometry(width, 0, barWidth, rc.bottom);
  m_pScrollBar->setVisible(bScroll);
  // Item windows are siblings of the scroll bar, and ones created later would otherwise lie above
  // it.
  if (bScroll) m_pScrollBar->raise();

  // Starting above the top edge shifts captions and windows together by the scroll position, so
  // the stored caption rectangles match mouse points without further conversion.
  int y = -m_nScrollPos;
  m_rcCaption = QRect();
  if (m_bShowCaption) {
    m_rcCaption = QRect(0, y, width, captionHeight);
    y += captionHeight;
  }
  for (const auto& item : m_items) {
    y += m_nIndentTop;
    item->m_rcCaption = QRect();
    if (item->m_bShowCaption) {
      const int h = itemCaptionHeight(item.get());
      item->m_rcCaption = QRect(0, y, width, h);
      y += h;
    }
    CWnd* pWnd = item->m_pWnd;
    if (item->m_bExpanded) {
      // lastHeight equals the item's own height unless the fill step above changed it.
      const int height = item == m_items.back() ? lastHeight : itemHeight(item.get());
      if (pWnd && pWnd->GetWidget()) {
        pWnd->MoveWindow(CRect(0, y, width, y + height));
        pWnd->ShowWindow(SW_SHOW);
      }
      y += height;
    } else if (pWnd && pWnd->GetWidget()) {
      pWnd->ShowWindow(SW_HIDE);
    }
    y += m_nIndentBottom;
  }
  m_bInLayout = false;
  Invalidate();
}

int CXTPShortcutBarPane::GetNeededWidth() const {
  int need = 0;
  for (const auto& item : m_items)
    if (item->m_pWnd && item->m_pWnd->GetWidget()) need = std::max(need, item->m_pWnd->GetWidget()->minimumWidth());
  // The width is reserved even while no scroll bar is shown, so the needed width does not jump
  // when one appears. Before the first layout there is no scroll bar yet, and a temporary one is
  // measured.
  const int scrollBar = m_pScrollBar ? m_pScrollBar->sizeHint().width() : QScrollBar(Qt::Vertical).sizeHint().width();
  return need + scrollBar;
}

CXTPShortcutBarPaneItem* CXTPShortcutBarPane::HitTestCaption(QPoint pt) const {
  for (const auto& item : m_items)
    if (item->m_bShowCaption && item->m_rcCaption.contains(pt)) return item.get();
  return nullptr;
}

void CXTPShortcutBarPane::OnPaint() {
  QPainter painter(&BackingImage());
  RECT rc;
  GetClientRect(&rc);
  // The background comes before the test for the bar, so a pane without a bar still paints its
  // area. The captions use the rectangles of the last layout, and the item windows paint
  // themselves.
  painter.fillRect(QRect(0, 0, rc.right, rc.bottom), GetXtremeColor(COLOR_BTNFACE));
  if (!m_pBar) return;
  CXTPShortcutBarPaintManager* pm = m_pBar->GetPaintManager();
  if (m_bShowCaption) pm->DrawPaneCaption(painter, this, m_rcCaption, true);
  for (const auto& item : m_items)
    if (item->m_bShowCaption) pm->DrawPaneItemCaption(painter, item.get(), true);
}

void CXTPShortcutBarPane::OnSize(UINT, int, int) { RecalcLayout(); }

void CXTPShortcutBarPane::OnLButtonDown(UINT, CPoint point) {
  CXTPShortcutBarPaneItem* item = HitTestCaption(QPoint(point.x, point.y));
  // The toggle happens on the press, without waiting for the release, and SetExpanded lays out the
  // pane.
  if (item && item->IsExpandable()) item->SetExpanded(!item->IsExpanded());
}

// Returns FALSE while there is nothing to scroll, which reports the wheel as unhandled. A positive
// zDelta scrolls towards the top: one notch of 120 with a single step of 19 moves 120 * 3 * 19 /
// 120 = 57 pixels. Multiplying before dividing keeps partial notches, so a delta of 30 still moves
// 14.
BOOL CXTPShortcutBarPane::OnMouseWheel(UINT, short zDelta, CPoint) {
  if (!m_pScrollBar || m_pScrollBar->isHidden()) return FALSE;
  // Three lines a notch, as a list scrolls.
  SetScrollPos(m_nScrollPos - zDelta * 3 * m_pScrollBar->singleStep() / 120);
  return TRUE;
}
