/*
 * Loads a folder's templates into an icon list and keeps a parallel record of each in m_items.
 * FillTemplates opens each file, takes its thumbnail from a stream and its summary from the same
 * storage, then appends one widget row and one record, so a row number is also an index into
 * m_items. Later queries use these records and do not open the files again. Filling and clearing
 * are silent, while selection changes made by the user or by SetSelectedItem notify the parent.
 */
#include "viewer/print/TemplateListCtrl.h"

#include <QApplication>
#include <QListWidget>
#include <QSignalBlocker>

#include "platform/fs/FileSystem.h"
#include "platform/ui/widgets/NativeWidget.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/uikit/ShortcutBar.h"
#include "viewer/shell/ThemeResources.h"

namespace {

constexpr wchar_t kThumbnailStream[] = L"VarnelBmp1";

using ListWidget = plat::ui::CNativeWidget<QListWidget>;

// The variant's value as an integer, for the integer variant types; false for any other type or a
// short value.
bool ReadVariantInteger(plat::storage::CStorageStream& stream, std::int64_t& value) {
  std::uint8_t type[2];
  if (!stream.ReadExact(type, 2)) return false;
  // The type is stored low byte first: the bytes 03 00 give 3.
  const unsigned vt = type[0] | (type[1] << 8);
  std::size_t cb = 0;
  bool bSigned = true;
  switch (vt) {
    case 16: cb = 1; break;                       // VT_I1
    case 17: cb = 1, bSigned = false; break;      // VT_UI1
    case 2: cb = 2; break;                        // VT_I2
    case 18: cb = 2, bSigned = false; break;      // VT_UI2
    case 3: case 22: cb = 4; break;               // VT_I4, VT_INT
    case 19: case 23: cb = 4, bSigned = false; break;  // VT_UI4, VT_UINT
    case 20: cb = 8; break;                       // VT_I8
    case 21: cb = 8, bSigned = false; break;      // VT_UI8
    default: return false;
  }
  std::uint8_t bytes[8] = {};
  // Only the cb bytes of the value are consumed, which leaves the stream at the first byte of the
  // picture.
  if (!stream.ReadExact(bytes, cb)) return false;
  std::uint64_t u = 0;
  // Starts at the last byte because the value is little-endian: 00 01 00 00 gives 256.
  for (std::size_t i = cb; i-- > 0;) u = (u << 8) | bytes[i];
  // A 2-byte FF FF is first 0xFFFF; its bit 15 is set, so the upper 48 bits are filled and the
  // value becomes -1. The test for cb < 8 comes first because a shift by 64 bits would be
  // undefined.
  if (bSigned && cb < 8 && (u >> (8 * cb - 1)) & 1) u |= ~std::uint64_t{0} << (8 * cb);  // sign extension
  // An unsigned value with the top bit set does not fit the signed result and is refused rather
  // than turned negative.
  if (!bSigned && (u >> 63)) return false;
  value = static_cast<std::int64_t>(u);
  return true;
}

}  // namespace

QImage ReadTemplateThumbnail(const plat::storage::CCompoundFile& storage) {
  plat::storage::CStorageStream stream;
  if (storage.OpenStream(kThumbnailStream, stream) != plat::storage::S_OK) return {};
  std::int64_t size = 0;
  // The size comes from the file, so it is compared with what the stream still holds before a
  // buffer of that size is allocated.
  if (!ReadVariantInteger(stream, size) || size <= 0 || static_cast<std::uint64_t>(size) > stream.Remaining()) return {};
  std::string picture(static_cast<std::size_t>(size), '\0');
  stream.Read(picture.data(), picture.size());
  QImage image;
  // Qt recognises the picture format from the data; if it cannot, the image stays null and the
  // caller falls back to the default bitmap.
  image.loadFromData(reinterpret_cast<const uchar*>(picture.data()), static_cast<int>(picture.size()));
  return image;
}

BOOL CTemplateListCtrl::Create(const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CWnd::Create(pParentWnd, rect, nID)) return FALSE;
  // Needs the widget, so it follows a successful creation.
  ApplyAppearance();
  return TRUE;
}

QWidget* CTemplateListCtrl::CreateWidget(QWidget* pParent) {
  auto* pList = new ListWidget(this, pParent);
  pList->setViewMode(QListView::IconMode);
  pList->setIconSize(QSize(kTemplateThumbnailSize, kTemplateThumbnailSize));
  pList->setResizeMode(QListView::Adjust);
  pList->setMovement(QListView::Static);
  pList->setSelectionMode(QAbstractItemView::SingleSelection);
  pList->setDragEnabled(false);
  pList->setDragDropMode(QAbstractItemView::NoDragDrop);
  pList->setWordWrap(true);
  pList->setFocusPolicy(Qt::StrongFocus);
  // Also fires when the selection is cleared; the owner then finds -1 in GetSelectedItem.
  QObject::connect(pList, &QListWidget::itemSelectionChanged, pList, [this] { NotifyParent(this, LVN_ITEMCHANGED_CODE); });
  QObject::connect(pList, &QListWidget::itemDoubleClicked, pList, [this] { NotifyParent(this, NM_DBLCLK_CODE); });
  return pList;
}

QListWidget* CTemplateListCtrl::GetListWidget() const { return static_cast<QListWidget*>(GetWidget()); }

void CTemplateListCtrl::ClearTemplates() {
  if (QListWidget* pList = GetListWidget()) {
    // Without the blocker, emptying the list could send the owner a selection change in the middle
    // of a refill.
    const QSignalBlocker block(pList);
    pList->clear();
  }
  // Destroys the summary records, so pointers obtained from GetItemSummary are invalid from here
  // on.
  m_items.clear();
  m_imageList.DeleteImageList();
}

void CTemplateListCtrl::FillTemplates() {
  ClearTemplates();
  // Leaves before the wait cursor is set, since each override must be matched by one restore.
  if (m_strFolder.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QListWidget* pList = GetListWidget();
  // Holds back repainting until all rows are in; it is switched on again at the end.
  if (pList) pList->setUpdatesEnabled(false);
  m_imageList.Create(kTemplateThumbnailSize, kTemplateThumbnailSize, ILC_COLOR24 | ILC_MASK, 0, 10);
  for (const plat::FindEntry& entry : plat::ListDirectory(m_strFolder, std::wstring(L"*") + kTemplateExtension)) {
    if (entry.isDirectory) continue;
    plat::storage::CCompoundFile storage;
    if (storage.Open(plat::JoinPath(m_strFolder, entry.name)) != plat::storage::S_OK) continue;
    QImage thumbnail = ReadTemplateThumbnail(storage);
    if (thumbnail.isNull()) thumbnail = uikit::LoadResourceBitmap(IDB_DEFAULT_TEMPLATE);
    if (!thumbnail.isNull() && thumbnail.size() != QSize(kTemplateThumbnailSize, kTemplateThumbnailSize))
      thumbnail = thumbnail.scaled(kTemplateThumbnailSize, kTemplateThumbnailSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    Item item;
    item.image = m_imageList.Add(thumbnail.convertToFormat(QImage::Format_RGB32), kMagenta);
    item.summary = std::make_unique<CSummaryInfo>();
    // An unreadable summary is dropped, and GetItemSummary then returns null for this item.
    if (!item.summary->ReadFromStorage(&storage)) item.summary.reset();
    item.text = entry.name.substr(0, entry.name.rfind(L'.'));
    if (pList) {
      // The first row must not reach the owner as a change while its record is still missing from
      // m_items.
      const QSignalBlocker block(pList);
      auto* pItem = new QListWidgetItem(QString::fromStdWString(item.text), pList);
      if (item.image >= 0) pItem->setIcon(QIcon(QPixmap::fromImage(m_imageList.GetImage(item.image))));
    }
    m_items.push_back(std::move(item));
  }
  // Places the new rows before painting is allowed again.
  Arrange();
  if (pList) pList->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

void CTemplateListCtrl::Arrange() {
  if (QListWidget* pList = GetListWidget()) pList->doItemsLayout();
}

void CTemplateListCtrl::ApplyAppearance() { ApplyThemeListAppearance(GetListWidget()); }

std::wstring CTemplateListCtrl::GetItemText(int nItem) const {
  return nItem >= 0 && nItem < GetItemCount() ? m_items[static_cast<std::size_t>(nItem)].text : std::wstring();
}

int CTemplateListCtrl::GetItemImage(int nItem) const {
  return nItem >= 0 && nItem < GetItemCount() ? m_items[static_cast<std::size_t>(nItem)].image : -1;
}

const CSummaryInfo* CTemplateListCtrl::GetItemSummary(int nItem) const {
  // The list keeps ownership; the pointer holds until the next FillTemplates or ClearTemplates.
  return nItem >= 0 && nItem < GetItemCount() ? m_items[static_cast<std::size_t>(nItem)].summary.get() : nullptr;
}

int CTemplateListCtrl::GetSelectedItem() const {
  const QListWidget* pList = GetListWidget();
  if (!pList) return -1;
  const QList<QListWidgetItem*> selected = pList->selectedItems();
  return selected.isEmpty() ? -1 : pList->row(selected.front());
}

void CTemplateListCtrl::SetSelectedItem(int nItem) {
  QListWidget* pList = GetListWidget();
  if (!pList) return;
  // Signals are not blocked here, so a real change of the selection notifies the owner just as a
  // click does.
  if (nItem < 0 || nItem >= pList->count()) pList->clearSelection();
  else pList->setCurrentRow(nItem, QItemSelectionModel::ClearAndSelect);
}
