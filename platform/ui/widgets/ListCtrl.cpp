/*
 * Puts a QListWidget behind a CWnd and keeps the state of each item in the widget itself: the
 * label as item text, the image index and the item value under two private roles. The control
 * holds only its style and the images, so the index-based methods look the item up in the widget
 * on each call. Label edits pass through CIconList on the way in and CLabelDelegate on the way
 * out, and both ask the control. CListView creates its control in OnCreate and fits it to the
 * client area in OnSize.
 */
#include "platform/ui/widgets/ListCtrl.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/ui/widgets/NativeWidget.h"

IMPLEMENT_DYNAMIC(CListView, CView)

namespace {

// The value role holds the caller's item value, the image role the index into m_images. The index
// is stored because it cannot be read back from a QIcon.
constexpr int kValueRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// Asks the control before an edit starts.
class CIconList : public plat::ui::CNativeWidget<QListWidget> {
 public:
  CIconList(CListCtrl* pCtrl, QWidget* pParent) : CNativeWidget(pCtrl, pParent), m_pCtrl(pCtrl) {}

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    // Qt also calls edit for clicks and keys that start no edit, so triggers the list has not
    // enabled are dropped before the control is asked. AllEditTriggers is what editItem passes, so
    // EditLabel gets past this test.
    if (!(editTriggers() & trigger) && trigger != AllEditTriggers) return false;
    if (!index.isValid() || m_pCtrl->OnBeginLabelEdit(index.row())) return false;
    return QListWidget::edit(index, trigger, event);
  }

 private:
  CListCtrl* m_pCtrl;
};

// Hands the typed label to the control, which decides whether it replaces the old one.
class CLabelDelegate : public QStyledItemDelegate {
 public:
  CLabelDelegate(CListCtrl* pCtrl, QObject* pParent) : QStyledItemDelegate(pParent), m_pCtrl(pCtrl) {}
  void setModelData(QWidget* pEditor, QAbstractItemModel* pModel, const QModelIndex& index) const override {
    auto* pLine = qobject_cast<QLineEdit*>(pEditor);
    if (!pLine) return;
    const std::wstring text = pLine->text().toStdWString();
    // The label changes only through this write to the model, so a FALSE answer needs no undo.
    if (m_pCtrl->OnEndLabelEdit(index.row(), text)) pModel->setData(index, QString::fromStdWString(text), Qt::EditRole);
  }

 private:
  CListCtrl* m_pCtrl;
};

}  // namespace

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Stored before the window is made, because CreateWidget picks the selection mode and the edit
  // triggers from it.
  m_dwStyle = dwStyle;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CListCtrl::CreateWidget(QWidget* pParent) {
  auto* pList = new CIconList(this, pParent);
  pList->setViewMode(QListView::IconMode);
  pList->setMovement(QListView::Static);
  pList->setResizeMode(QListView::Adjust);
  pList->setSelectionMode((m_dwStyle & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                      : QAbstractItemView::ExtendedSelection);
  pList->setDragDropMode(QAbstractItemView::NoDragDrop);
  pList->setFrameShape(QFrame::StyledPanel);
  pList->setFocusPolicy(Qt::StrongFocus);
  // setItemDelegate takes no ownership; the delegate is deleted through its parent, the list.
  pList->setItemDelegate(new CLabelDelegate(this, pList));
  pList->setEditTriggers((m_dwStyle & LVS_EDITLABELS)
                             ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
  // With the list as context object, the connection ends with the widget.
  QObject::connect(pList, &QListWidget::itemDoubleClicked, pList,
                   [this, pList](QListWidgetItem* pItem) { OnItemDblClk(pList->row(pItem)); });
  return pList;
}

// The cast holds because CreateWidget makes a QListWidget; a null widget stays null, and the
// methods here test for that.
QListWidget* CListCtrl::GetListWidget() const { return static_cast<QListWidget*>(GetWidget()); }

// Items already in the list get new icons from their stored index: with 3 images, index 2 shows
// the last one, while -1 or 3 clears the icon. An empty vector leaves the icon size as it was.
void CListCtrl::SetImages(std::vector<QImage> images) {
  m_images = std::move(images);
  QListWidget* pList = GetListWidget();
  if (!pList) return;
  if (!m_images.empty()) pList->setIconSize(m_images.front().size());
  for (int i = 0; i < pList->count(); ++i) {
    QListWidgetItem* pItem = pList->item(i);
    const int image = pItem->data(kImageRole).toInt();
    pItem->setIcon(image >= 0 && image < static_cast<int>(m_images.size())
                       ? QIcon(QPixmap::fromImage(m_images[static_cast<std::size_t>(image)]))
                       : QIcon());
  }
}

int CListCtrl::InsertItem(int nItem, const std::wstring& text, int nImage) {
  QListWidget* pList = GetListWidget();
  if (!pList) return -1;
  // With 3 items, -1 inserts at 0 and 99 inserts at 3, so the index returned can differ from
  // nItem.
  const int at = std::clamp(nItem, 0, pList->count());
  auto* pItem = new QListWidgetItem(QString::fromStdWString(text));
  pItem->setData(kImageRole, nImage);
  pItem->setData(kValueRole, QVariant::fromValue<qulonglong>(0));
  if (nImage >= 0 && nImage < static_cast<int>(m_images.size()))
    pItem->setIcon(QIcon(QPixmap::fromImage(m_images[static_cast<std::size_t>(nImage)])));
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  // Qt edits only items that carry this flag; the list's edit triggers alone are not enough.
  if (m_dwStyle & LVS_EDITLABELS) flags |= Qt::ItemIsEditable;
  pItem->setFlags(flags);
  // The list owns the item from here on and deletes it.
  pList->insertItem(at, pItem);
  return at;
}

BOOL CListCtrl::DeleteAllItems() {
  QListWidget* pList = GetListWidget();
  if (!pList) return FALSE;
  // Deletes the items, but an item value is a plain number to the list: whatever a pointer stored
  // there refers to is not freed.
  pList->clear();
  return TRUE;
}

int CListCtrl::GetItemCount() const {
  const QListWidget* pList = GetListWidget();
  return pList ? pList->count() : 0;
}

std::wstring CListCtrl::GetItemText(int nItem) const {
  const QListWidget* pList = GetListWidget();
  // QListWidget::item returns null for an index out of range, so a bad index and an empty label
  // both read as an empty string.
  const QListWidgetItem* pItem = pList ? pList->item(nItem) : nullptr;
  return pItem ? pItem->text().toStdWString() : std::wstring();
}

BOOL CListCtrl::SetItemText(int nItem, const std::wstring& text) {
  QListWidget* pList = GetListWidget();
  QListWidgetItem* pItem = pList ? pList->item(nItem) : nullptr;
  if (!pItem) return FALSE;
  pItem->setText(QString::fromStdWString(text));
  return TRUE;
}

int CListCtrl::GetItemImage(int nItem) const {
  const QListWidget* pList = GetListWidget();
  const QListWidgetItem* pItem = pList ? pList->item(nItem) : nullptr;
  return pItem ? pItem->data(kImageRole).toInt() : -1;
}

std::uintptr_t CListCtrl::GetItemData(int nItem) const {
  const QListWidget* pList = GetListWidget();
  const QListWidgetItem* pItem = pList ? pList->item(nItem) : nullptr;
  // New items start with the value 0, so 0 does not tell a missing item from one whose value was
  // never set.
  return pItem ? static_cast<std::uintptr_t>(pItem->data(kValueRole).toULongLong()) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, std::uintptr_t data) {
  QListWidget* pList = GetListWidget();
  QListWidgetItem* pItem = pList ? pList->item(nItem) : nullptr;
  if (!pItem) return FALSE;
  pItem->setData(kValueRole, QVariant::fromValue<qulonglong>(data));
  return TRUE;
}

int CListCtrl::GetSelectedItem() const {
  const QListWidget* pList = GetListWidget();
  if (!pList) return -1;
  const QList<QListWidgetItem*> selected = pList->selectedItems();
  // In a multiple selection this is the first item Qt lists, which need not be the one with the
  // lowest index.
  return selected.isEmpty() ? -1 : pList->row(selected.front());
}

void CListCtrl::SetSelectedItem(int nItem) {
  QListWidget* pList = GetListWidget();
  if (!pList) return;
  // Clearing comes first, so an index outside the list, such as -1, leaves nothing selected.
  pList->clearSelection();
  if (QListWidgetItem* pItem = pList->item(nItem)) {
    pItem->setSelected(true);
    pList->setCurrentItem(pItem);
  }
}

BOOL CListCtrl::EditLabel(int nItem) {
  QListWidget* pList = GetListWidget();
  QListWidgetItem* pItem = pList ? pList->item(nItem) : nullptr;
  if (!pItem || !(m_dwStyle & LVS_EDITLABELS)) return FALSE;
  pList->editItem(pItem);  // asks OnBeginLabelEdit
  // editItem returns no result, so success is read from the line edit that an open editor adds
  // below the list.
  return pList->findChild<QLineEdit*>() != nullptr ? TRUE : FALSE;
}

QSize CListCtrl::GetApproximateItemSize() const {
  const QListWidget* pList = GetListWidget();
  if (!pList) return {};
  const QSize icon = pList->iconSize();
  const int text = pList->fontMetrics().height();
  const int spacing = pList->spacing();
  // A 32 x 32 icon with a text height of 16 and no spacing gives 32 + 8 = 40 wide and 32 + 16 + 8
  // = 56 high. The width follows the icon alone, so a long label does not widen it.
  return {std::max(icon.width(), 1) + 2 * spacing + 8, icon.height() + text + 2 * spacing + 8};
}

void CListCtrl::SetSingleRow(bool bSingleRow) {
  if (QListWidget* pList = GetListWidget()) {
    pList->setFlow(QListView::LeftToRight);
    pList->setWrapping(!bSingleRow);
  }
}

CListView::CListView() = default;
CListView::~CListView() = default;

int CListView::OnCreate() {
  RECT rc;
  GetClientRect(&rc);
  // The control takes its style here, so a subclass has to set m_dwListStyle before the view's
  // window is made.
  m_list.Create(m_dwListStyle, rc, this, 1);
  return CView::OnCreate();
}

void CListView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  // Skipped while the control has no widget, since there is nothing to move until OnCreate has
  // run.
  if (m_list.GetWidget()) m_list.MoveWindow(RECT{0, 0, cx, cy});
}
