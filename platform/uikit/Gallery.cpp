/*
 * Shows a list of items as a scrolling grid that can be placed in a menu. One list can serve
 * several views: each view registers itself on construction and leaves on destruction, and a
 * change to the items makes every registered view work out its scroll range and size again.
 * Painting and hit testing use the same column, row and top row calculations, so what is drawn and
 * what is clicked agree. A mouse release over an item records it, closes the menus around the view
 * and then runs the click handler.
 */
#include "platform/uikit/Gallery.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>

#include "platform/ui/core/StringTable.h"

CXTPControlGalleryItems::~CXTPControlGalleryItems() = default;

// A null caption means the string resource with the item's own id; an empty caption that is passed
// in stays empty.
CXTPControlGalleryItem* CXTPControlGalleryItems::AddItem(UINT nID, const QIcon& icon,
                                                         const std::wstring* pCaption) {
  auto item = std::make_unique<CXTPControlGalleryItem>();
  item->m_nID = nID;
  item->m_icon = icon;
  if (pCaption) {
    item->m_strCaption = *pCaption;
  } else {
    plat::ui::LoadString(nID, item->m_strCaption);
  }
  return AddItem(std::move(item));
}

// The list owns the item. The returned pointer stays valid while more items are added, since
// growth moves only the owning pointers, and ends with RemoveAll. A null item is refused and gives
// null.
CXTPControlGalleryItem* CXTPControlGalleryItems::AddItem(std::unique_ptr<CXTPControlGalleryItem> pItem) {
  if (!pItem) return nullptr;
  pItem->m_nIndex = GetItemCount();
  m_items.push_back(std::move(pItem));
  Changed();
  return m_items.back().get();
}

void CXTPControlGalleryItem::Draw(QPainter& painter, const QRect& r, const QPalette& pal, bool bHot,
                                  bool bChecked) const {
  if (bHot) painter.fillRect(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Highlight));
  if (bChecked) {
    painter.setPen(pal.color(QPalette::Highlight));
    // drawRect with a one pixel pen reaches one pixel further right and down than the rectangle,
    // so -2 puts the frame on the edge of the area the hot fill covers.
    painter.drawRect(r.adjusted(1, 1, -2, -2));
  }
  painter.setPen(pal.color(bHot ? QPalette::HighlightedText : QPalette::Text));
  if (!m_icon.isNull()) {
    // Leaves 8 pixels around the icon on the shorter side, but at least one pixel of icon in a
    // tiny cell.
    const int side = std::max(1, std::min(r.width(), r.height()) - 16);
    // QRect::center rounds down, hence the + 1: in a 32 pixel cell at 0 the centre is 15 and the
    // side 16, so the icon starts at 15 - 8 + 1 = 8 and leaves 8 pixels on either side.
    const QRect iconRect(r.center().x() - side / 2 + 1, r.center().y() - side / 2 + 1, side, side);
    m_icon.paint(&painter, iconRect);
  } else {
    painter.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromStdWString(m_strCaption));
  }
}

void CXTPControlGalleryItems::RemoveAll() {
  // The views keep a bare pointer to the clicked item, which must be dropped before the items are
  // destroyed.
  for (CXTPControlGallery* view : m_views) view->m_pClicked = nullptr;
  m_items.clear();
  m_nSelected = -1;
  Changed();
}

CXTPControlGalleryItem* CXTPControlGalleryItems::GetItem(int nIndex) const {
  // Null for an index out of range lets callers pass HitTest's -1 straight in.
  if (nIndex < 0 || nIndex >= GetItemCount()) return nullptr;
  return m_items[static_cast<size_t>(nIndex)].get();
}

// With duplicate ids the first item added wins.
CXTPControlGalleryItem* CXTPControlGalleryItems::FindItem(UINT nID) const {
  for (const auto& item : m_items) {
    if (item->m_nID == nID) return item.get();
  }
  return nullptr;
}

void CXTPControlGalleryItems::SetItemSize(CSize size) {
  m_itemSize = size;
  Changed();
}

void CXTPControlGalleryItems::SetSelectedItem(int nIndex) {
  // An index out of range clears the selection. Selection does not affect the layout, so the views
  // are only repainted.
  const int selected = nIndex >= 0 && nIndex < GetItemCount() ? nIndex : -1;
  if (selected == m_nSelected) return;
  m_nSelected = selected;
  for (CXTPControlGallery* view : m_views) view->update();
}

void CXTPControlGalleryItems::Changed() {
  for (CXTPControlGallery* view : m_views) view->ItemsChanged();
}

CXTPControlGallery::CXTPControlGallery(std::shared_ptr<CXTPControlGalleryItems> items, UINT nID,
                                       QWidget* pParent)
    : QWidget(pParent), m_items(std::move(items)), m_nID(nID) {
  // Without tracking, Qt reports moves only while a button is held, and the hot item would not
  // follow the pointer.
  setMouseTracking(true);
  m_pScrollBar = new QScrollBar(Qt::Vertical, this);
  m_pScrollBar->hide();
  // Item rectangles are computed from the bar's value each time, so a repaint is all that
  // scrolling needs.
  QObject::connect(m_pScrollBar, &QScrollBar::valueChanged, this, [this](int) { update(); });
  if (m_items) m_items->m_views.push_back(this);
  ItemsChanged();
}

CXTPControlGallery::~CXTPControlGallery() {
  // The list may be null, which gives an empty view. Otherwise the view must leave the list, or a
  // later change would call a destroyed widget.
  if (m_items) {
    auto& views = m_items->m_views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
  }
}

void CXTPControlGallery::SetControlSize(CSize size) {
  m_controlSize = size;
  ItemsChanged();
}

int CXTPControlGallery::GetColumns() const {
  const int itemWidth = m_items ? m_items->GetItemSize().cx : 0;
  // Whole columns only: a width of 100 with items 30 wide gives 3. At least 1, also for items
  // wider than the view or of zero width, because GetTotalRows and GetItemRect divide by it.
  return itemWidth > 0 ? std::max<int>(1, m_controlSize.cx / itemWidth) : 1;
}

int CXTPControlGallery::GetVisibleRows() const {
  const int itemHeight = m_items ? m_items->GetItemSize().cy : 0;
  return itemHeight > 0 ? std::max<int>(1, m_controlSize.cy / itemHeight) : 1;
}

int CXTPControlGallery::GetTotalRows() const {
  const int count = m_items ? m_items->GetItemCount() : 0;
  const int columns = GetColumns();
  // Rounds up so that a partly filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
  // rows, and no items give 0.
  return (count + columns - 1) / columns;
}

// Worked out from the row counts, not asked of the widget, so it is right even before the bar or
// the view is shown.
bool CXTPControlGallery::IsScrollBarVisible() const { return GetTotalRows() > GetVisibleRows(); }

int CXTPControlGallery::GetTopRow() const { return IsScrollBarVisible() ? m_pScrollBar->value() : 0; }

QRect CXTPControlGallery::GetItemRect(int nIndex) const {
  if (!m_items || nIndex < 0 || nIndex >= m_items->GetItemCount()) return QRect();
  const CSize size = m_items->GetItemSize();
  const int columns = GetColumns();
  const int row = nIndex / columns - GetTopRow();
  const int column = nIndex % columns;
  // The 1 skips the frame. With 3 columns, items of 30 by 20 and top row 1, item 7 is in row 2 - 1
  // = 1 and column 1, at (31, 21). Rows scrolled off the top get negative positions.
  return QRect(1 + column * size.cx, 1 + row * size.cy, size.cx, size.cy);
}

int CXTPControlGallery::HitTest(const QPoint& point) const {
  if (!m_items) return -1;
  const int first = GetTopRow() * GetColumns();
  // Limited to the rows in view, as in paintEvent, so an item that is not drawn cannot be hit.
  const int last = std::min(m_items->GetItemCount(), first + GetVisibleRows() * GetColumns());
  for (int i = first; i < last; ++i) {
    if (GetItemRect(i).contains(point)) return i;
  }
  return -1;
}

QSize CXTPControlGallery::sizeHint() const {
  const int bar = IsScrollBarVisible() ? m_pScrollBar->sizeHint().width() : 0;
  // The frame adds one pixel on each side; the scroll bar widens the view and takes nothing from
  // the item area.
  return QSize(m_controlSize.cx + 2 + bar, m_controlSize.cy + 2);
}

QWidgetAction* CXTPControlGallery::CreateAction(QObject* pParent) {
  auto* action = new QWidgetAction(pParent);
  // The action takes ownership of its default widget, so the gallery is deleted with the action.
  action->setDefaultWidget(this);
  action->setData(m_nID);
  return action;
}

void CXTPControlGallery::ItemsChanged() {
  const int hidden = std::max(0, GetTotalRows() - GetVisibleRows());
  // The value is a top row: 7 rows with 3 visible give 0 to 4. Qt pulls the value back into a
  // smaller range, so the view does not stay scrolled past the end after items go.
  m_pScrollBar->setRange(0, hidden);
  m_pScrollBar->setPageStep(GetVisibleRows());
  m_pScrollBar->setSingleStep(1);
  m_pScrollBar->setVisible(IsScrollBarVisible());
  // The old index may now name another item or none; the next mouse move finds it again.
  m_nHot = -1;
  setFixedSize(sizeHint());
  updateGeometry();
  update();
}

void CXTPControlGallery::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int barWidth = m_pScrollBar->sizeHint().width();
  m_pScrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
}

void CXTPControlGallery::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& pal = palette();
  painter.fillRect(rect(), pal.color(QPalette::Base));
  painter.setPen(pal.color(QPalette::Mid));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (!m_items) return;
  const int first = GetTopRow() * GetColumns();
  const int last = std::min(m_items->GetItemCount(), first + GetVisibleRows() * GetColumns());
  for (int i = first; i < last; ++i) {
    // Draw changes the painter's pen, and save and restore keep that from reaching the next item.
    painter.save();
    m_items->GetItem(i)->Draw(painter, GetItemRect(i), pal, i == m_nHot, i == m_items->GetSelectedItem());
    painter.restore();
  }
}

void CXTPControlGallery::mouseMoveEvent(QMouseEvent* event) {
  const int hot = HitTest(event->position().toPoint());
  // Tooltip and repaint change only when the pointer enters another item; over no item the index
  // is -1 and the tooltip is emptied.
  if (hot != m_nHot) {
    m_nHot = hot;
    const CXTPControlGalleryItem* item = m_items ? m_items->GetItem(hot) : nullptr;
    setToolTip(item ? QString::fromStdWString(item->GetCaption()) : QString());
    update();
  }
}

void CXTPControlGallery::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_nHot = -1;
  update();
}

void CXTPControlGallery::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_items) return;
  // The item under the release counts, whichever one the press was on.
  CXTPControlGalleryItem* item = m_items->GetItem(HitTest(event->position().toPoint()));
  if (!item) return;
  // Stored before the menus close, so code that runs after the menu ends can still read the
  // choice.
  m_pClicked = item;
  // A choice ends the whole chain of menus the gallery drops from, as a menu item does, before
  // the choice runs (it may ask something).
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* menu = qobject_cast<QMenu*>(w)) menu->close();
  if (m_onClick) m_onClick(this, item);
}

void CXTPControlGallery::wheelEvent(QWheelEvent* event) {
  if (!IsScrollBarVisible()) {
    // Left to the parent when there is nothing to scroll.
    event->ignore();
    return;
  }
  // One wheel notch is 120 units and moves one row. Turning away from the user is positive and
  // scrolls up: 240 lowers the top row by 2, and the bar keeps the result within its range.
  const int steps = event->angleDelta().y() / 120;
  m_pScrollBar->setValue(m_pScrollBar->value() - steps);
  event->accept();
}
