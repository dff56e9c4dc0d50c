/*
 * Keeps a row of checkable tool buttons in step with a list of tab items and shows the selected
 * item's page below the row. Item setters and selection changes go through UpdateButton, which
 * makes a button when needed, rewrites it from its item and then has LayoutPages place the pages.
 * Items may be inserted before the window exists; OnCreate then makes their buttons. A click, a
 * program call and the first insertion all select through SetCurSel, which talks to the
 * notification handler.
 */
#include "platform/uikit/TabControl.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QToolButton>

#include <algorithm>

#include "platform/uikit/EventCall.h"

void CXTPTabManagerItem::SetCaption(const std::wstring& caption) {
  m_strCaption = caption;
  if (m_pControl) m_pControl->UpdateButton(*this);
}

void CXTPTabManagerItem::SetImageIndex(int nImage) {
  m_nImage = nImage;
  if (m_pControl) m_pControl->UpdateButton(*this);
}

void CXTPTabManagerItem::SetVisible(BOOL bVisible) {
  m_bVisible = bVisible ? TRUE : FALSE;
  if (m_pControl) m_pControl->UpdateButton(*this);
}

void CXTPTabManagerItem::SetEnabled(BOOL bEnabled) {
  m_bEnabled = bEnabled ? TRUE : FALSE;
  if (m_pControl) m_pControl->UpdateButton(*this);
}

BOOL CXTPTabManagerItem::IsSelected() const {
  return m_pControl && m_pControl->GetSelectedItem() == this;
}

CXTPTabControl::CXTPTabControl() = default;

// The control owns its items, so pointers handed out by InsertItem and GetItem end with it.
CXTPTabControl::~CXTPTabControl() {
  for (auto& item : m_items) item->m_pControl = nullptr;
}

int CXTPTabControl::OnCreate() {
  m_pStrip = new QWidget(GetWidget());
  auto* pLayout = new QHBoxLayout(m_pStrip);
  pLayout->setContentsMargins(2, 2, 2, 0);
  pLayout->setSpacing(1);
  // The trailing stretch keeps the tabs packed to the left; buttons are inserted by item index and
  // so land before it.
  pLayout->addStretch(1);
  // A theme change reaching the strip.
  new uikit::CEventCall(m_pStrip, QEvent::PaletteChange, [this] {
    for (auto& item : m_items) ApplyButtonPalette(*item);
  });
  // Runs in index order, so each button's layout position exists when it is inserted.
  for (auto& item : m_items) UpdateButton(*item);
  return 0;
}

CXTPTabManagerItem* CXTPTabControl::InsertItem(int nItem, const std::wstring& caption, CWnd* pPage,
                                               int nImage) {
  // With 3 items, both -1 and 7 become 3, which appends.
  if (nItem < 0 || nItem > GetItemCount()) nItem = GetItemCount();
  auto item = std::make_unique<CXTPTabManagerItem>();
  item->m_pControl = this;
  item->m_strCaption = caption;
  item->m_pPage = pPage;
  item->m_nImage = nImage;
  CXTPTabManagerItem* pItem = item.get();
  m_items.insert(m_items.begin() + nItem, std::move(item));
  // Has to precede UpdateButton, which uses the index as layout position. The selection is held by
  // pointer, so it survives the shift: with item 1 selected, an insertion at 0 makes GetCurSel
  // answer 2.
  Reindex();
  UpdateButton(*pItem);
  // Hidden first; SetCurSel shows the page again if the item becomes selected. When the handler
  // vetoes that first selection, the page stays hidden.
  if (pPage && pPage->GetWidget()) pPage->GetWidget()->hide();
  if (!m_pSelected) {
    SetCurSel(nItem);
  } else {
    LayoutPages();
  }
  return pItem;
}

// The strip outlives the items, so their buttons are deleted here one by one. The selection is
// dropped without a notification.
void CXTPTabControl::DeleteAllItems() {
  for (auto& item : m_items) {
    delete item->m_pButton;
    item->m_pControl = nullptr;
  }
  m_items.clear();
  m_pSelected = nullptr;
}

CXTPTabManagerItem* CXTPTabControl::GetItem(int nItem) const {
  if (nItem < 0 || nItem >= GetItemCount()) return nullptr;
  return m_items[static_cast<size_t>(nItem)].get();
}

int CXTPTabControl::GetCurSel() const { return m_pSelected ? m_pSelected->GetIndex() : -1; }

bool CXTPTabControl::SetCurSel(int nItem) {
  CXTPTabManagerItem* pNew = GetItem(nItem);
  if (!pNew) return false;
  if (pNew == m_pSelected) return true;
  // The handler still sees the old selection here and can stop the change before anything has
  // moved; at TCN_SELCHANGE it sees the new one.
  if (m_notify && m_notify(TCN_SELCHANGING) != 0) return false;
  CXTPTabManagerItem* pOld = m_pSelected;
  // Set before the buttons are updated, because UpdateButton derives the checked state from
  // m_pSelected.
  m_pSelected = pNew;
  if (pOld) {
    UpdateButton(*pOld);
    if (pOld->m_pPage && pOld->m_pPage->GetWidget()) pOld->m_pPage->GetWidget()->hide();
  }
  UpdateButton(*pNew);
  LayoutPages();
  if (pNew->m_pPage && pNew->m_pPage->GetWidget()) pNew->m_pPage->GetWidget()->show();
  if (m_notify) m_notify(TCN_SELCHANGE);
  return true;
}

void CXTPTabControl::SetImageList(std::vector<QIcon> icons) {
  m_icons = std::move(icons);
  for (auto& item : m_items) UpdateButton(*item);
}

void CXTPTabControl::SetImageList(const CImageList& list) {
  std::vector<QIcon> icons;
  for (int i = 0; i < list.GetImageCount(); ++i) icons.emplace_back(QPixmap::fromImage(list.GetImage(i)));
  SetImageList(std::move(icons));
}

QToolButton* CXTPTabControl::GetItemButton(int nItem) const {
  CXTPTabManagerItem* pItem = GetItem(nItem);
  return pItem ? pItem->m_pButton : nullptr;
}

CRect CXTPTabControl::GetPageRect() const {
  RECT client{};
  GetClientRect(&client);
  // Uses the size hint and not the current geometry, so the answer does not depend on the strip
  // having been placed. A 28 pixel strip in a client area 20 high gives a top of 20 and an empty
  // page, not a negative height.
  const int strip = m_pStrip ? m_pStrip->sizeHint().height() : 0;
  return CRect(0, std::min<LONG>(strip, client.bottom), client.right, client.bottom);
}

void CXTPTabControl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  LayoutPages();
}

void CXTPTabControl::UpdateButton(CXTPTabManagerItem& item) {
  if (!m_pStrip) return;
  if (!item.m_pButton) {
    item.m_pButton = new QToolButton(m_pStrip);
    item.m_pButton->setCheckable(true);
    item.m_pButton->setAutoRaise(true);
    item.m_pButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    item.m_pButton->setIconSize(QSize(16, 16));
    CXTPTabManagerItem* pItem = &item;
    // The lambda holds the item and not its index, since later insertions renumber items. With the
    // button as context, the connection ends when the button is deleted.
    QObject::connect(item.m_pButton, &QToolButton::clicked, item.m_pButton,
                     [this, pItem]() { OnItemClicked(pItem); });
    auto* pLayout = static_cast<QHBoxLayout*>(m_pStrip->layout());
    pLayout->insertWidget(item.m_nIndex, item.m_pButton);
  }
  QToolButton* b = item.m_pButton;
  b->setText(QString::fromStdWString(item.m_strCaption));
  // With 3 icons, 0 to 2 give an icon; the default of -1 and anything from 3 up clear it.
  const bool hasIcon = item.m_nImage >= 0 && item.m_nImage < static_cast<int>(m_icons.size());
  b->setIcon(hasIcon ? m_icons[static_cast<size_t>(item.m_nImage)] : QIcon());
  b->setEnabled(item.m_bEnabled);
  // setChecked does not emit clicked, so this cannot lead back into OnItemClicked.
  b->setChecked(&item == m_pSelected);
  ApplyButtonPalette(item);
  b->setVisible(item.m_bVisible);
  // The strip's height follows its shown tabs.
  m_pStrip->layout()->activate();
  LayoutPages();
}

void CXTPTabControl::ApplyButtonPalette(CXTPTabManagerItem& item) {
  if (!m_pStrip || !item.m_pButton) return;
  // The selected tab's caption keeps the strip's text colour when the item or the strip is
  // disabled: grey would not read on the selected tab's face. Only those colours are the button's
  // own; the rest follows the strip, and they are taken again when the strip's palette changes.
  QPalette own;
  // An unselected tab gets a palette with no colours of its own, which also removes those it had
  // while selected.
  if (&item == m_pSelected) {
    const QPalette strip = m_pStrip->palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
      own.setColor(QPalette::Disabled, role, strip.color(QPalette::Active, role));
  }
  item.m_pButton->setPalette(own);
}

void CXTPTabControl::Reindex() {
  for (size_t i = 0; i < m_items.size(); ++i) m_items[i]->m_nIndex = static_cast<int>(i);
}

void CXTPTabControl::LayoutPages() {
  if (!GetWidget()) return;
  RECT client{};
  GetClientRect(&client);
  if (m_pStrip) m_pStrip->setGeometry(0, 0, client.right, m_pStrip->sizeHint().height());
  const CRect page = GetPageRect();
  // Hidden pages are sized too, so a page already fits when it is selected.
  for (auto& item : m_items) {
    if (item->m_pPage && item->m_pPage->GetWidget()) {
      item->m_pPage->GetWidget()->setGeometry(page.left, page.top, page.right - page.left,
                                              page.bottom - page.top);
    }
  }
}

void CXTPTabControl::OnItemClicked(CXTPTabManagerItem* pItem) {
  // The strip mirrors the selection; a click never toggles a button by itself.
  if (pItem->m_bEnabled && pItem->m_bVisible) SetCurSel(pItem->m_nIndex);
  // Qt has flipped the clicked button by now: a click on the selected tab unchecked it, and a
  // vetoed tab is checked. Rewriting the buttons from m_pSelected undoes both.
  for (auto& item : m_items) UpdateButton(*item);
}
