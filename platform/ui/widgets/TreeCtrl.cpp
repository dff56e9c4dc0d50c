/*
 * Puts a handle-based tree interface over a QTreeWidget: a HTREEITEM is the QTreeWidgetItem
 * pointer itself, except for three sentinel values that stand for places. An item carries its
 * value and two image indices in data roles of column 0, and the current-item signal picks icons
 * by them from the image list held here. Counting and gathering the selection both run on the
 * depth-first walk made of GetRootItem and GetNextItem. Before the widget exists, calls that need
 * it do nothing or answer null, zero or FALSE.
 */
#include "platform/ui/widgets/TreeCtrl.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>

#include "platform/ui/widgets/NativeWidget.h"

namespace {
// Qt leaves the roles from UserRole upwards to applications, so these three cannot collide with an
// item's text or icon.
constexpr int kDataRole = Qt::UserRole;
constexpr int kTreeImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

// The sentinels are integers cast to pointers and lead to no object, so this test must come before
// a handle is dereferenced. Null is not among them and needs its own test.
bool IsSpecial(HTREEITEM h) { return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST; }
}  // namespace

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  return CWnd::Create(pParentWnd, rect, nID);
}

// Runs inside CWnd::Create before the widget is stored, so GetTree cannot be used here yet. The
// tree is the context of both connections, which therefore end with it.
QWidget* CTreeCtrl::CreateWidget(QWidget* pParent) {
  auto* pTree = new plat::ui::CNativeWidget<QTreeWidget>(this, pParent);
  pTree->setColumnCount(1);
  pTree->header()->hide();
  pTree->setFocusPolicy(Qt::StrongFocus);
  pTree->setExpandsOnDoubleClick(true);
  QObject::connect(pTree, &QTreeWidget::itemDoubleClicked, pTree,
                   [this](QTreeWidgetItem* pItem, int) { DoubleClickItem(pItem); });
  QObject::connect(pTree, &QTreeWidget::currentItemChanged, pTree, [this](QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious) {
    // The selected image follows the current item.
    for (QTreeWidgetItem* p : {pPrevious, pCurrent}) {
      // Either can be null: the first item to become current has no previous one, and clearing the
      // current item leaves no new one.
      if (!p) continue;
      // Moving from A to B gives A its normal image and B its selected one. An index outside the
      // list, such as -1 or 3 with three images, clears the icon.
      const int image = p->data(0, p == pCurrent ? kSelectedImageRole : kTreeImageRole).toInt();
      p->setIcon(0, image >= 0 && image < static_cast<int>(m_images.size()) ? m_images[image] : QIcon());
    }
  });
  return pTree;
}

QTreeWidget* CTreeCtrl::GetTree() const { return qobject_cast<QTreeWidget*>(GetWidget()); }

void CTreeCtrl::ModifyStyle(DWORD dwRemove, DWORD dwAdd) {
  // Removal comes first, so a bit named in both arguments ends up set. Style 0x21 with 0x1 removed
  // and 0x2 added becomes 0x22.
  m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
  ApplyStyle();
}

void CTreeCtrl::ApplyStyle() {
  if (QTreeWidget* pTree = GetTree()) pTree->setRootIsDecorated((m_dwStyle & TVS_HASBUTTONS) != 0);
}

// Icons already on items stay as they are. An item looks up the list when it is inserted and when
// it becomes or stops being current, so the list should be set before the items go in.
void CTreeCtrl::SetImageList(std::vector<QIcon> images) { m_images = std::move(images); }

HTREEITEM CTreeCtrl::InsertItem(const std::wstring& text, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  QTreeWidget* pTree = GetTree();
  if (!pTree) return nullptr;
  // Made without a parent so that the place can be worked out first; the insertion below hands
  // ownership to the tree.
  auto* pItem = new QTreeWidgetItem(QStringList(QString::fromStdWString(text)));
  pItem->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
  pItem->setData(0, kTreeImageRole, nImage);
  pItem->setData(0, kSelectedImageRole, nSelectedImage);
  if (nImage >= 0 && nImage < static_cast<int>(m_images.size())) pItem->setIcon(0, m_images[nImage]);
  QTreeWidgetItem* pParent = hParent == TVI_ROOT || !hParent ? nullptr : hParent;
  const int count = pParent ? pParent->childCount() : pTree->topLevelItemCount();
  // The end is the default. It serves TVI_LAST, null, and a sibling that is not under this parent
  // (index -1). After A in A, B, C the index is 0, so the new item goes to 1.
  int at = count;
  if (hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (hInsertAfter && !IsSpecial(hInsertAfter)) {
    const int index = pParent ? pParent->indexOfChild(hInsertAfter) : pTree->indexOfTopLevelItem(hInsertAfter);
    if (index >= 0) at = index + 1;
  }
  if (pParent)
    pParent->insertChild(at, pItem);
  else
    pTree->insertTopLevelItem(at, pItem);
  return pItem;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem) {
  if (!hItem || IsSpecial(hItem)) return FALSE;
  // The item's destructor takes it out of the tree and deletes its descendants, so handles to the
  // whole branch are dead afterwards.
  delete hItem;
  return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  QTreeWidget* pTree = GetTree();
  if (!pTree) return FALSE;
  pTree->clear();
  return TRUE;
}

// Walks the whole tree, collapsed branches included, so the cost grows with the number of items.
int CTreeCtrl::GetCount() const {
  int n = 0;
  for (HTREEITEM h = GetRootItem(); h; h = GetNextItem(h)) ++n;
  return n;
}

std::wstring CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  return hItem && !IsSpecial(hItem) ? hItem->text(0).toStdWString() : std::wstring();
}

std::uint64_t CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  // The 0 for null or a sentinel cannot be told from a stored 0.
  return hItem && !IsSpecial(hItem) ? hItem->data(0, kDataRole).toULongLong() : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, std::uint64_t data) {
  if (!hItem || IsSpecial(hItem)) return FALSE;
  hItem->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
  return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  // On FALSE both output arguments keep their old values.
  if (!hItem || IsSpecial(hItem)) return FALSE;
  nImage = hItem->data(0, kTreeImageRole).toInt();
  nSelectedImage = hItem->data(0, kSelectedImageRole).toInt();
  return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
  QTreeWidget* pTree = GetTree();
  return pTree && pTree->topLevelItemCount() > 0 ? pTree->topLevelItem(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const {
  // Null and TVI_ROOT both mean the top level, whose first child is the first top-level item.
  if (!hItem || hItem == TVI_ROOT) return GetRootItem();
  return hItem->childCount() > 0 ? hItem->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const {
  if (!hItem || IsSpecial(hItem)) return nullptr;
  if (QTreeWidgetItem* pParent = hItem->parent()) {
    // The last of three children has index 2, so i is 3 and the answer is null. Top-level items
    // have no parent item and look among the tree's own list below.
    const int i = pParent->indexOfChild(hItem) + 1;
    return i < pParent->childCount() ? pParent->child(i) : nullptr;
  }
  QTreeWidget* pTree = hItem->treeWidget();
  // An item missing from the list has index -1, which makes i 0; the i > 0 test then refuses it.
  const int i = pTree ? pTree->indexOfTopLevelItem(hItem) + 1 : 0;
  return pTree && i > 0 && i < pTree->topLevelItemCount() ? pTree->topLevelItem(i) : nullptr;
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const {
  if (!hItem || IsSpecial(hItem)) return nullptr;
  if (QTreeWidgetItem* pParent = hItem->parent()) {
    const int i = pParent->indexOfChild(hItem) - 1;
    return i >= 0 ? pParent->child(i) : nullptr;
  }
  QTreeWidget* pTree = hItem->treeWidget();
  const int i = pTree ? pTree->indexOfTopLevelItem(hItem) - 1 : -1;
  return pTree && i >= 0 ? pTree->topLevelItem(i) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const {
  return hItem && !IsSpecial(hItem) ? hItem->parent() : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const {
  return hItem && !IsSpecial(hItem) && hItem->childCount() > 0;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem) const {
  // Needed before GetChildItem, which would take null for the top level and start the walk again.
  if (!hItem || IsSpecial(hItem)) return nullptr;
  if (HTREEITEM hChild = GetChildItem(hItem)) return hChild;
  // Without a child, climbs until some ancestor has a next sibling. With A holding B and C, and D
  // after A, the walk is A, B, C, D: from C it climbs to A and finds D.
  for (HTREEITEM h = hItem; h; h = GetParentItem(h))
    if (HTREEITEM hNext = GetNextSiblingItem(h)) return hNext;
  return nullptr;
}

HTREEITEM CTreeCtrl::GetPrevItem(HTREEITEM hItem) const {
  if (!hItem || IsSpecial(hItem)) return nullptr;
  // The reverse of GetNextItem: the deepest last descendant of the previous sibling, or the parent
  // if there is none. From D in A(B, C), D that is C; from B it is A.
  HTREEITEM hPrev = GetPrevSiblingItem(hItem);
  if (!hPrev) return GetParentItem(hItem);
  while (hPrev->childCount() > 0) hPrev = hPrev->child(hPrev->childCount() - 1);
  return hPrev;
}

HTREEITEM CTreeCtrl::GetLastItem() const {
  QTreeWidget* pTree = GetTree();
  if (!pTree || pTree->topLevelItemCount() == 0) return nullptr;
  HTREEITEM h = pTree->topLevelItem(pTree->topLevelItemCount() - 1);
  while (h->childCount() > 0) h = h->child(h->childCount() - 1);
  return h;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) {
  if (!hItem || IsSpecial(hItem)) return FALSE;
  // The whole code is compared, not its bits, since TVE_TOGGLE has the same value as TVE_COLLAPSE
  // and TVE_EXPAND combined.
  switch (nCode) {
    case TVE_EXPAND: hItem->setExpanded(true); break;
    case TVE_COLLAPSE: hItem->setExpanded(false); break;
    case TVE_TOGGLE: hItem->setExpanded(!hItem->isExpanded()); break;
    default: return FALSE;
  }
  return TRUE;
}

BOOL CTreeCtrl::IsExpanded(HTREEITEM hItem) const { return hItem && !IsSpecial(hItem) && hItem->isExpanded(); }

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  QTreeWidget* pTree = GetTree();
  // Answers the current item, which with multiple selection can be one that Ctrl has just
  // deselected.
  return pTree ? pTree->currentItem() : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) {
  QTreeWidget* pTree = GetTree();
  if (!pTree) return FALSE;
  if (!hItem || IsSpecial(hItem)) {
    // Qt keeps the selection and the current item apart, so both are cleared.
    pTree->clearSelection();
    pTree->setCurrentItem(nullptr);
    return TRUE;
  }
  pTree->setCurrentItem(hItem, 0, QItemSelectionModel::ClearAndSelect);
  return TRUE;
}

void CTreeCtrl::EnableMultiSelect(BOOL bMultiSelect) {
  m_bMultiSelect = bMultiSelect;
  if (QTreeWidget* pTree = GetTree())
    pTree->setSelectionMode(bMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

BOOL CTreeCtrl::IsSelected(HTREEITEM hItem) const { return hItem && !IsSpecial(hItem) && hItem->isSelected(); }

void CTreeCtrl::SetItemSelected(HTREEITEM hItem, BOOL bSelected) {
  if (hItem && !IsSpecial(hItem)) hItem->setSelected(bSelected != FALSE);
}

std::vector<HTREEITEM> CTreeCtrl::GetSelectedList() const {
  std::vector<HTREEITEM> list;
  // The order is that of the walk, not the order in which the user picked the items.
  for (HTREEITEM h = GetRootItem(); h; h = GetNextItem(h))
    if (h->isSelected()) list.push_back(h);
  return list;
}

// Recurses through all levels below hParent; hParent's own state is left alone.
void CTreeCtrl::SelectChildren(HTREEITEM hParent, BOOL bSelect) {
  if (!hParent || IsSpecial(hParent)) return;
  for (int i = 0; i < hParent->childCount(); ++i) {
    hParent->child(i)->setSelected(bSelect != FALSE);
    SelectChildren(hParent->child(i), bSelect);
  }
}

void CTreeCtrl::SetRedraw(BOOL bRedraw) {
  if (QTreeWidget* pTree = GetTree()) pTree->setUpdatesEnabled(bRedraw != FALSE);
}

void CTreeCtrl::ScrollToOrigin() {
  if (QTreeWidget* pTree = GetTree()) {
    pTree->horizontalScrollBar()->setValue(0);
    pTree->verticalScrollBar()->setValue(0);
  }
}

void CTreeCtrl::SetBkColor(const QColor& color) {
  if (QTreeWidget* pTree = GetTree()) {
    // Works on a copy of the palette so that the other colours survive.
    QPalette palette = pTree->palette();
    palette.setColor(QPalette::Base, color);
    pTree->setPalette(palette);
  }
}

void CTreeCtrl::SetTextColor(const QColor& color) {
  if (QTreeWidget* pTree = GetTree()) {
    QPalette palette = pTree->palette();
    palette.setColor(QPalette::Text, color);
    pTree->setPalette(palette);
  }
}

void CTreeCtrl::DoubleClickItem(HTREEITEM hItem) {
  if (!hItem || IsSpecial(hItem)) return;
  // Selection comes before the notification, so the owner's handler finds this item through
  // GetSelectedItem.
  if (QTreeWidget* pTree = GetTree()) pTree->setCurrentItem(hItem, 0, QItemSelectionModel::ClearAndSelect);
  NotifyParent(this, TVN_DBLCLK);
}
