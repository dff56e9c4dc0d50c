/*
 * Keeps a caption label and an icon list in step through one flag, m_bFolder: items can be added,
 * counted and read only while a folder is set. A mouse click and a call of ClickItem take the same
 * path, which checks the range, selects silently and then notifies the parent. The widgets exist
 * only once CreateWidget has run, so the other methods test the pointers first.
 */
#include "viewer/print/TemplateCategoryBar.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/ui/widgets/NativeWidget.h"
#include "platform/uikit/ImageList.h"

BOOL CTemplateCategoryBar::Create(const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CTemplateCategoryBar::CreateWidget(QWidget* pParent) {
  auto* pBar = new plat::ui::CNativeWidget<QWidget>(this, pParent);
  auto* pLayout = new QVBoxLayout(pBar);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  m_pCaption = new QLabel(pBar);
  m_pCaption->setAlignment(Qt::AlignCenter);
  m_pCaption->setFrameShape(QFrame::StyledPanel);
  m_pCaption->hide();
  m_pList = new QListWidget(pBar);
  m_pList->setViewMode(QListView::IconMode);
  m_pList->setFlow(QListView::TopToBottom);
  m_pList->setWrapping(false);
  m_pList->setMovement(QListView::Static);
  m_pList->setIconSize(QSize(32, 32));
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setDragDropMode(QAbstractItemView::NoDragDrop);
  m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_pList->hide();
  pLayout->addWidget(m_pCaption);
  pLayout->addWidget(m_pList, 1);
  // With pBar as context object the connection ends when that widget is destroyed.
  QObject::connect(m_pList, &QListWidget::itemClicked, pBar, [this](QListWidgetItem* pItem) {
    ClickItem(m_pList->row(pItem));
  });
  return pBar;
}

void CTemplateCategoryBar::RemoveFolder() {
  m_bFolder = false;
  if (!m_pList) return;
  // Keeps the list from emitting selection signals while it is emptied.
  const QSignalBlocker block(m_pList);
  m_pList->clear();
  m_pList->hide();
  m_pCaption->hide();
}

void CTemplateCategoryBar::AddFolder(const std::wstring& caption) {
  m_bFolder = true;
  if (!m_pList) return;
  m_pCaption->setText(QString::fromStdWString(caption));
  m_pCaption->show();
  m_pList->show();
}

int CTemplateCategoryBar::InsertItem(const std::wstring& text, int nImage) {
  // Without a folder GetItemCount reports 0 and the item could not be addressed, so it is refused
  // with -1.
  if (!m_pList || !m_bFolder) return -1;
  auto* pItem = new QListWidgetItem(QString::fromStdWString(text), m_pList);
  // An index outside the image list leaves the item with its text alone.
  if (m_pImageList && nImage >= 0 && nImage < m_pImageList->GetImageCount())
    pItem->setIcon(QIcon(QPixmap::fromImage(m_pImageList->GetImage(nImage))));
  return m_pList->row(pItem);
}

std::wstring CTemplateCategoryBar::GetFolderCaption() const {
  return m_bFolder && m_pCaption ? m_pCaption->text().toStdWString() : std::wstring();
}

int CTemplateCategoryBar::GetItemCount() const { return m_pList && m_bFolder ? m_pList->count() : 0; }

std::wstring CTemplateCategoryBar::GetItemText(int nItem) const {
  if (nItem < 0 || nItem >= GetItemCount()) return {};
  return m_pList->item(nItem)->text().toStdWString();
}

int CTemplateCategoryBar::GetSelectedItem() const {
  if (!m_pList) return -1;
  // Qt keeps the current item apart from the selection, so the selection itself is asked; with
  // nothing selected the result is -1.
  const QList<QListWidgetItem*> selected = m_pList->selectedItems();
  return selected.isEmpty() ? -1 : m_pList->row(selected.front());
}

void CTemplateCategoryBar::SetSelectedItem(int nItem) {
  if (!m_pList || nItem < 0 || nItem >= GetItemCount()) return;
  const QSignalBlocker block(m_pList);
  m_pList->setCurrentRow(nItem, QItemSelectionModel::ClearAndSelect);
}

void CTemplateCategoryBar::ClickItem(int nItem) {
  if (nItem < 0 || nItem >= GetItemCount()) return;
  // The selection has to be set before the notification, because the owner reads the clicked item
  // back through GetSelectedItem.
  SetSelectedItem(nItem);
  NotifyParent(this, OBN_XT_ITEMCLICK);
}
