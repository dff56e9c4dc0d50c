/*
 * Shows the volumes of a folder as a tree and loads the data set that is double-clicked. Document
 * updates arrive in OnUpdate, which sets the root folder; RebuildTree then adds the volume items
 * and, below each volume with a .svol file, its saved data sets grouped by date. The number stored
 * with an item tells its kind: 0 for a volume or the new data set entry, kDateItem for a date,
 * otherwise a pointer to a status identifier held in m_statusTexts. Items and strings therefore
 * have to be discarded together, through DeleteAllTreeItems. Loading and export read the
 * identifiers back with StatusOf and VolumeItemOf.
 */
#include "viewer/panels/DataView.h"

#include <QLocale>
#include <QTreeWidget>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/ImageList.h"
#include "platform/uikit/ShortcutBar.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/UpdateHints.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CDataView, CView)

namespace {

const plat::ui::NeutralTexts kDataViewTexts{
    {CDataView::IDS_NEW_DATA_SET, L"<Create a new data set>"},
    {CDataView::IDS_CONFIRM_DELETE, L"Are you sure you want to delete the selected data set(s)?"},
};

// Bit of the update hint on which OnUpdate takes the document's volume folder as the new root.
constexpr LPARAM kHintFolder = 0x100000;
constexpr LPARAM kDatasetGalleryCommand = 33618;
constexpr const wchar_t* kInvalidDateTime = L"Invalid DateTime";
constexpr UINT kImageStrip = 471;

using plat::ui::Text;

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

}  // namespace

CDataView::CDataView() : m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)) {
  CSmartLog_ log(m_iLogChannel, L"CDataTreeView::CVolumeTreeView()");
}

CDataView::~CDataView() = default;

CSellanDoc* CDataView::GetSellanDoc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

int CDataView::OnCreate() {
  if (CView::OnCreate() == -1) return -1;
  RECT rect;
  GetClientRect(&rect);
  // By MFC convention 0 lets the creation go on and -1 stops it, so a tree control that cannot be
  // made fails the whole view.
  return m_tree.Create(TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS, rect, this, IDC_TREE) ? 0 : -1;
}

void CDataView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  if (m_tree.GetWidget()) m_tree.MoveWindow(RECT{0, 0, cx, cy}, TRUE);
}

void CDataView::OnDestroy() {
  DeleteAllTreeItems();
  CView::OnDestroy();
}

std::wstring CDataView::DateText(const QDateTime& when) {
  // The null test comes first because a null QDateTime is also invalid; in the other order an
  // entry without a time would read "Invalid DateTime" and not stay blank.
  if (when.isNull()) return {};
  if (!when.isValid()) return kInvalidDateTime;
  const QString text = QLocale(QLocale::system().name()).toString(when.date(), QLocale::ShortFormat);
  return text.isEmpty() ? kInvalidDateTime : text.toStdWString();
}

std::wstring CDataView::TimeText(const QDateTime& when) {
  if (when.isNull()) return {};
  if (!when.isValid()) return kInvalidDateTime;
  const QTime t = when.time();
  // A fixed 24-hour form with leading zeros, whatever the locale: hour 9, minute 5, second 3 gives
  // 09:05:03.
  return plat::FormatText(L"%02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

void CDataView::SetRootFolder(const std::wstring& strPath) {
  CSmartLog_ log(m_iLogChannel, L"PRwy| CDataView::SetRootFolder(lpszPath = %ls)", strPath.c_str());
  // An empty path, or one that is not a folder, is ignored, so the former root and its tree stay
  // as they are.
  if (strPath.empty() || !plat::IsDirectory(strPath)) return;
  m_strRootFolder = strPath;
  RebuildTree(m_strRootFolder);
}

void CDataView::RebuildTree(const std::wstring& strFolder) {
  CSmartLog_ log(m_iLogChannel, L"CVl0| CDataView::RebuildTree(lpszFolder = %ls)", strFolder.c_str());
  // Redraw is off while the items are replaced, to avoid repainting for each one. Nothing between
  // here and SetRedraw(TRUE) returns early; a return added there would leave the tree without
  // repainting.
  m_tree.SetRedraw(FALSE);
  DeleteAllTreeItems();
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || pDoc->m_bShowVolumeHierarchy) {
    std::vector<std::wstring> ids;
    bool bHasZero = false;
    const bool bListed = plat::IsDirectory(strFolder);
    for (const plat::FindEntry& entry : plat::ListDirectory(strFolder, L"*.*")) {
      if (entry.isDirectory || entry.name == L"." || entry.name == L"..") continue;
      const std::size_t dot = entry.name.rfind(L'.');
      // Volume files are "CT_<id>.vol": a name without '_' carries no identifier here.
      if (dot == std::wstring::npos || Lower(entry.name.substr(dot)) != L".vol") continue;
      if (entry.name.find(L'_') == std::wstring::npos) continue;
      const std::wstring id = GetDataSetIdFromFileName(entry.name);
      if (id.empty()) continue;
      // Repeated identifiers may stay in the list, because AddVolumeIDToTree finds the existing
      // item and adds no second one.
      ids.push_back(id);
      bHasZero = bHasZero || id == L"0";
    }
    // A folder that cannot be listed stays empty, without the item "0".
    if (bListed && !bHasZero) ids.emplace_back();
    // Runs from the back, so the empty identifier appended last is inserted first and its item "0"
    // heads the tree.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) AddVolumeIDToTree(*it, TRUE);
  } else {
    // Without the hierarchy only the document's own volume is shown, as one root item under its
    // full identifier.
    AddVolumeIDToTree(pDoc->m_szVolumeID, FALSE);
  }
  ExpandTree();
  m_tree.SetRedraw(TRUE);
  m_tree.ScrollToOrigin();
  Invalidate(TRUE);
}

HTREEITEM CDataView::InsertVolumeItem(const std::wstring& strID, HTREEITEM hParent) {
  HTREEITEM hItem = m_tree.InsertItem(strID.empty() ? L"0" : strID, 0, 0, hParent, TVI_LAST);
  m_tree.SetItemData(hItem, 0);
  // Only a volume with a .svol file gets children; a level such as "1.2" without one stays a bare
  // node. The new data set entry is inserted after the dates but as first child, so it stands
  // above them.
  if (!FindDataSetFile(m_strRootFolder, strID, L".svol").empty()) {
    AddDataSetToTree(m_strRootFolder, strID, hItem);
    HTREEITEM hNew = m_tree.InsertItem(Text(IDS_NEW_DATA_SET), 2, 3, hItem, TVI_FIRST);
    m_tree.SetItemData(hNew, 0);
  }
  return hItem;
}

// In the hierarchy each dotted prefix is one level: "1.2.3" finds or makes "1", then "1.2", then
// "1.2.3", a new item going under the one before. Items show the full prefix and not just the last
// part, which lets the whole-text search tell them apart. An empty identifier is a single empty
// part and is looked up as "0", the text InsertVolumeItem gives it.
void CDataView::AddVolumeIDToTree(const std::wstring& strVolumeID, BOOL bHierarchy) {
  CSmartLog_ log(m_iLogChannel, L"UJVG| CDataView::AddVolumeIDToTree(lpszVolumeID = %ls)", strVolumeID.c_str());
  if (!bHierarchy) {
    InsertVolumeItem(strVolumeID, TVI_ROOT);
    return;
  }
  std::vector<std::wstring> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = strVolumeID.find(L'.', start);
    parts.push_back(strVolumeID.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start));
    if (dot == std::wstring::npos) break;
    start = dot + 1;
  }
  std::wstring prefix;
  HTREEITEM hPrevious = nullptr;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    prefix = i == 0 ? parts[0] : prefix + L"." + parts[i];
    HTREEITEM hStart = hPrevious ? hPrevious : (m_tree.GetSelectedItem() ? m_tree.GetSelectedItem() : m_tree.GetRootItem());
    HTREEITEM hFound = FindItem(prefix.empty() ? L"0" : prefix, TRUE, TRUE, TRUE, hStart);
    hPrevious = hFound ? hFound : InsertVolumeItem(prefix, hPrevious ? hPrevious : TVI_ROOT);
  }
}

// Each item is inserted as first child, so the last entry ends up on top. A new date item starts
// whenever the date text differs from the previous one, so entries of one day have to be adjacent.
// Entries of 1 May 09:00, 1 May 10:00 and 2 May 08:00 show as 2 May with 08:00, then 1 May with
// 10:00 above 09:00.
void CDataView::AddDataSetToTree(const std::wstring& strFolder, const std::wstring& strVolumeID, HTREEITEM hItemRoot) {
  CSmartLog_ log(m_iLogChannel, L"CDataView::AddDataSetToTree(lpszDatasetPath = %ls, lpszVolumeID = %ls, hItemRoot)",
                 strFolder.c_str(), strVolumeID.c_str());
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  DataSetEntries entries;
  pDoc->CollectDataSetEntries(strFolder, strVolumeID, entries);
  std::wstring strLastDate;
  HTREEITEM hDate = nullptr;
  for (const auto& [when, entry] : entries) {
    const std::wstring strDate = DateText(when);
    if (!hDate || strDate != strLastDate) {
      hDate = m_tree.InsertItem(strDate, 2, 3, hItemRoot, TVI_FIRST);
      m_tree.SetItemData(hDate, kDateItem);
      strLastDate = strDate;
    }
    HTREEITEM hSet = m_tree.InsertItem(TimeText(when) + L" " + entry.strLabel, 2, 3, hDate, TVI_FIRST);
    // Each string has its own allocation, so its address stays valid when the vector grows; the
    // tree item keeps only that address.
    m_statusTexts.push_back(std::make_unique<std::wstring>(entry.strStatusID));
    m_tree.SetItemData(hSet, reinterpret_cast<std::uintptr_t>(m_statusTexts.back().get()));
  }
}

void CDataView::ExpandTree() {
  CSmartLog_ log(m_iLogChannel, L"CDataView::ExpandTree()");
  for (HTREEITEM h = m_tree.GetRootItem(); h; h = m_tree.GetNextItem(h))
    if (m_tree.ItemHasChildren(h)) m_tree.Expand(h, TVE_EXPAND);
}

void CDataView::DeleteAllTreeItems() {
  // The items go before the strings, so that no item is left holding the address of a freed one.
  if (m_tree.GetWidget()) m_tree.DeleteAllItems();
  m_statusTexts.clear();
}

// Tests the start item first, walks in the chosen direction, wraps round once and stops on coming
// back to the start. Without hStart it begins at the selected item, or else at the root item.
// Empty text is refused, since as a partial match it would fit whatever item comes first.
HTREEITEM CDataView::FindItem(const std::wstring& strText, BOOL bCaseSensitive, BOOL bDownward, BOOL bWholeText,
                              HTREEITEM hStart) {
  if (strText.empty()) return nullptr;
  HTREEITEM hFirst = hStart ? hStart : (m_tree.GetSelectedItem() ? m_tree.GetSelectedItem() : m_tree.GetRootItem());
  if (!hFirst) return nullptr;
  const std::wstring wanted = bCaseSensitive ? strText : Lower(strText);
  const auto matches = [&](HTREEITEM h) {
    const std::wstring text = bCaseSensitive ? m_tree.GetItemText(h) : Lower(m_tree.GetItemText(h));
    return bWholeText ? text == wanted : text.find(wanted) != std::wstring::npos;
  };
  bool bWrapped = false;
  HTREEITEM h = hFirst;
  while (true) {
    if (matches(h)) return h;
    h = bDownward ? m_tree.GetNextItem(h) : m_tree.GetPrevItem(h);
    if (!h) {
      // Running off the end a second time means the start item was not met again; stopping here
      // keeps the search from looping for ever.
      if (bWrapped) return nullptr;
      bWrapped = true;
      h = bDownward ? m_tree.GetRootItem() : m_tree.GetLastItem();
    }
    if (!h || h == hFirst) return nullptr;
  }
}

std::wstring CDataView::StatusOf(HTREEITEM hItem) const {
  const std::uint64_t value = m_tree.GetItemData(hItem);
  if (value == 0 || value == kDateItem) return {};
  return *reinterpret_cast<const std::wstring*>(static_cast<std::uintptr_t>(value));
}

// A data set lies two levels below its volume, with the date between, while the new data set entry
// lies directly below it. The kDateItem test on the parent tells the two cases apart.
HTREEITEM CDataView::VolumeItemOf(HTREEITEM hItem) const {
  HTREEITEM hParent = m_tree.GetParentItem(hItem);
  return hParent && m_tree.GetItemData(hParent) == kDateItem ? m_tree.GetParentItem(hParent) : hParent;
}

void CDataView::GetSelectedItemMap(std::map<std::wstring, CDatasetInfo>& mapSelected, BOOL bConfirmDelete) {
  CSmartLog_ log(m_iLogChannel, L"CDataView::GetSelectedItemMap(mapSelected)");
  // Selects the children of the chosen items too, so that choosing a date takes in its data sets;
  // the next loop reads the list anew to see them.
  for (HTREEITEM h : m_tree.GetSelectedList()) m_tree.SelectChildren(h, TRUE);
  for (HTREEITEM h : m_tree.GetSelectedList()) {
    if (m_tree.ItemHasChildren(h)) continue;
    const std::wstring strStatus = StatusOf(h);
    const std::wstring strVolume = m_tree.GetItemText(VolumeItemOf(h));
    // The new data set entry and volumes without children have no status identifier and are left
    // out.
    if (strVolume.empty() || strStatus.empty()) continue;
    CDatasetInfo& info = mapSelected[strVolume];
    info.strVolumeFolder = m_strRootFolder;
    info.strVolumeID = strVolume;
    info.statusIDs.push_back(strStatus);
  }
  // Any answer but Yes empties the map, which is how the caller learns of the refusal. With
  // nothing collected the question is not asked.
  if (bConfirmDelete && !mapSelected.empty() && AfxMessageBox(Text(IDS_CONFIRM_DELETE), MB_YESNO) != IDYES)
    mapSelected.clear();
}

void CDataView::OnNMDblclk() {
  CSmartLog_ log(m_iLogChannel, L"CDataView::OnNMDblclk(pNMHDR, pResult)");
  HTREEITEM hItem = m_tree.GetSelectedItem();
  log.PrintfToWide("hItem = 0x%08x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hItem)));
  if (!hItem || m_tree.ItemHasChildren(hItem)) return;
  // A volume item without a volume file opens nothing.
  if (m_tree.GetItemData(hItem) == 0 && m_tree.GetItemText(hItem) != Text(IDS_NEW_DATA_SET)) return;
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  m_bFolderValid = FALSE;
  // Both texts are copied before LoadData, because a rebuild of the tree through OnUpdate would
  // delete hItem and the string its data points to. The status is empty for the new data set
  // entry.
  const std::wstring strStatus = StatusOf(hItem);
  const std::wstring strVolume = m_tree.GetItemText(VolumeItemOf(hItem));
  log.PrintfToWide("szVolumeID = %s", plat::ToUtf8(strVolume).c_str());
  log.PrintfToWide("szStatusID = %s", plat::ToUtf8(strStatus).c_str());
  const BOOL bLoaded = pDoc->LoadData(m_strRootFolder, strVolume, strStatus);
  // A fresh state drops the airway marking, once the volume is really loaded.
  if (bLoaded && strStatus.empty()) pDoc->ClearAirwayMarking();
  if (bLoaded) pDoc->MakeAirwayMarkingByState();
}

void CDataView::OnFileExport() {
  CSmartLog_ log(m_iLogChannel, L"CDataView::OnFileExport()");
  std::map<std::wstring, CDatasetInfo> selected;
  GetSelectedItemMap(selected, FALSE);
  CSellanDoc* pDoc = GetSellanDoc();
  auto* pLink = pDoc ? dynamic_cast<IHostLink*>(pDoc->GetHostLink()) : nullptr;
  if (!pLink) return;
  CDatasetMap datasets;
  // The map has already grouped the data sets by volume, so each volume becomes one record, in the
  // order of the volume texts.
  for (auto& [volume, info] : selected) datasets.push_back(std::move(info));
  pLink->FireExportRequest(datasets);
}

BOOL CDataView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (nID == ID_FILE_EXPORT && nCode == CN_COMMAND) {
    // With pExtra set the call only asks whether the command is available: the answer is written
    // there and no export runs.
    if (pExtra) {
      *static_cast<bool*>(pExtra) = true;
      return TRUE;
    }
    OnFileExport();
    return TRUE;
  }
  return CView::OnCmdMsg(nID, nCode, pExtra);
}

LRESULT CDataView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDC_TREE && HIWORD(wParam) == TVN_DBLCLK) {
    OnNMDblclk();
    return 0;
  }
  return CView::WindowProc(message, wParam, lParam);
}

void CDataView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  // The images are loaded on the first call only. The resize to 4 keeps the list non-empty even if
  // loading gave nothing, so this test still holds later, and it gives the indices 0, 2 and 3 used
  // by InsertItem an entry.
  if (m_images.empty()) {
    m_tree.ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_SHOWSELALWAYS);
    if (IsThemeLoaded()) {
      for (const wchar_t* name : {L"Voxa_VolumeData", L"Voxa_VolumeData", L"Voxa_Dataset", L"Voxa_DatasetNew"})
        m_images.push_back(LoadThemeIcon(name, 16));
    } else {
      CImageList strip;
      if (LoadBitmapImageList(strip, kImageStrip, 16, RGB(0, 0, 0), 4, 0))
        for (int i = 0; i < strip.GetImageCount(); ++i) m_images.emplace_back(QPixmap::fromImage(strip.GetImage(i)));
    }
    m_images.resize(4);
    m_tree.SetImageList(m_images);
    m_tree.EnableMultiSelect(TRUE);
  }
  if (IsThemeLoaded()) {
    m_tree.SetBkColor(GetXtremeColor(12));
    m_tree.SetTextColor(GetXtremeColor(18));
  }
}

void CDataView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CSmartLog_ log(m_iLogChannel, L"CDataView::OnUpdate()");
  CSellanDoc* pDoc = GetSellanDoc();
  // Hint 0 only repaints. The bits of other hints are tested one by one, so a single hint can
  // change the folder, the volume and the enabled state in turn.
  if (lHint == 0) {
    Invalidate(TRUE);
    return;
  }
  if (!pDoc) return;
  if (lHint & kHintFolder) {
    if (lHint & UpdateHint::SET) {
      m_bFolderValid = plat::IsDirectory(pDoc->GetVolumeFolder()) ? TRUE : FALSE;
      EnableWindow(m_bFolderValid);
    }
    SetRootFolder(pDoc->GetVolumeFolder());
    // The message is posted, so it is handled after this update has returned. The document is
    // converted to CDocument* before it becomes a WPARAM, and the receiver has to read it back as
    // that type.
    if (CWnd* pMain = AfxGetMainWnd())
      pMain->PostMessage(WMU_UPDATE_GALLERY, reinterpret_cast<WPARAM>(static_cast<CDocument*>(pDoc)),
                         kDatasetGalleryCommand);
  }
  if (lHint & UpdateHint::VOLUME) {
    m_bFolderValid = FALSE;
    EnableWindow((lHint & UpdateHint::SET) != 0);
    // Without the hierarchy the tree mirrors the loaded volume, so it is rebuilt or emptied along
    // with it; a hierarchy shows the folder and is left alone here.
    if (!pDoc->m_bShowVolumeHierarchy) {
      if (lHint & UpdateHint::SET)
        SetRootFolder(pDoc->GetVolumeFolder());
      else
        DeleteAllTreeItems();
    }
  }
  // Comes last so that it overrides the enabling above: a busy document disables the view, and
  // otherwise it needs a loaded volume or a valid folder.
  if (lHint & UpdateHint::UPDATE_CONTROLS) EnableWindow(!pDoc->m_bBusy && (pDoc->m_bVolumeLoaded || m_bFolderValid));
}
