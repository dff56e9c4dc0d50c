/*
 * Hands the picture of a slice view's output window to the clipboard, a drag, files, print jobs
 * and the host link, and runs the view's thickness and implant commands. Copy and drag share
 * MakeTransferData, which pairs a temporary file with an image list and ties the file's life to
 * the data. The output steps take the window, names and settings from GetOutputWindow,
 * GetOutputNames and GetSliceSettings, and do nothing without a window. Thickness commands read
 * the clicked value from the document's menu, while implant commands need the point stored for the
 * context menu. The free functions at the end hold the lookups and dates these steps share.
 */
#include "viewer/slices/SliceView.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <any>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/SliceValueMenus.h"

LRESULT CSliceView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Scroll messages end here even when the position did not change; OnScrolled runs only when it
  // did.
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    if (m_bars.OnScrollMessage(message, wParam, m_ptScroll)) OnScrolled();
    return 0;
  }
  // Menu messages get their turn before the snapshot and drag messages, and the result they set is
  // passed back to the sender.
  if (LRESULT result = 0; RouteMenuMessage(message, wParam, result)) return result;
  if (message == WMU_IMAGE_SNAPSHOT) {
    SaveForHost(QDateTime::currentDateTime());
    return 1;
  }
  if (message == WMU_DICOM_SNAPSHOT) {
    DicomSnapshot(QDateTime::currentDateTime());
    return 1;
  }
  if (message == WMU_DODRAGNDROP) {
    // FALSE leaves the picture itself out of the data, as a drag offers the file and the image
    // list. If a test below fails, pMime goes out of scope and takes the temporary file with it.
    std::unique_ptr<QMimeData> pMime = MakeTransferData(FALSE, QDateTime::currentDateTime());
    CBitmapWnd* pWnd = GetOutputWindow();
    QWidget* pWidget = GetWidget();
    if (!pMime || !pWidget || !pWnd || !Doc()) return 1;
    // The casts to short keep the sign, which matters on a monitor left of or above the primary
    // one: a low word of 0xFFF6 is x = -10, not 65526.
    const CPoint screen(static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF));
    StartImageDrag(pWidget, pWnd, std::move(pMime), screen,
                   [this](BOOL bShow) { GetDragAnnotations().SetShowTextForAll(bShow, FALSE); });
    return 1;
  }
  return CBaseView::WindowProc(message, wParam, lParam);
}

// Fills in only what does not depend on the kind of view. The mid-sagittal line, curve, current
// and grid flags keep their defaults for the caller to set, and without a document the calibration
// flag stays FALSE.
SliceMenuState CommonSliceMenuState(const CSliceViewSettings& settings, const CSellanDoc* pDoc) {
  SliceMenuState state;
  if (pDoc)
    state.bDensityCalibrated = pDoc->m_hounsfieldUnits.bEnabled && pDoc->m_hounsfieldUnits.iReliability > 0;
  state.bOpenPermitted = settings.bOpenPermitted;
  state.bAllowChangeRootFolder = settings.bAllowChangeRootFolder;
  state.bStandAlone = settings.bStandAlone;
  state.strQuickSave = settings.strQuickSave;
  return state;
}

// ---- output ----

std::wstring CSliceView::TransferFilePath(const QDateTime& now) const {
  // The naming format is tried first; when it is empty or refused, the prefix and time pattern
  // apply, so 9 March 2024 at 14:05:07 gives the prefix followed by 20240309_140507.bmp.
  return JoinPath(GetSliceSettings().strTempFolder,
                  FormatTimeName(m_strNamingFormat, GetOutputNames().lpszPrefix + std::wstring(L"%Y%m%d_%H%M%S.bmp"), now));
}

std::unique_ptr<QMimeData> CSliceView::MakeTransferData(BOOL bForCopy, const QDateTime& now) {
  CBitmapWnd* pWnd = GetOutputWindow();
  if (!pWnd) return nullptr;
  const std::wstring path = TransferFilePath(now);
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(Doc());
  QImage dib;
  // Has to succeed before the mime data is made, since that offers the file at this path and
  // removes it later. The picture is asked for only for a copy.
  if (!AddImageToPrintList(pWnd, GetPrintImageType(), 0, FALSE, path, pList.get(), bForCopy ? &dib : nullptr,
                           IsRulerScaledToCrossSections(), -1, -1.0))
    return nullptr;
  // A copy whose picture came back null still offers the file and the list.
  return MakeTransferMime(path, pList->GetXmlAsGlobal(), bForCopy && !dib.isNull() ? &dib : nullptr);
}

void CSliceView::OnCopyImage() {
  // The clipboard takes ownership of the data, hence the release. When no data could be made, the
  // clipboard keeps what it had.
  if (std::unique_ptr<QMimeData> pMime = MakeTransferData(TRUE, QDateTime::currentDateTime()))
    QGuiApplication::clipboard()->setMimeData(pMime.release());
}

std::wstring CSliceView::ExportRawImage(const QDateTime& now) {
  CBitmapWnd* pWnd = GetOutputWindow();
  if (!pWnd || !Doc()) return std::wstring();
  const CImageFilters* pFilters = GetImageFilters();
  // Without filters both window values are passed as 0; DicomSnapshot does the same.
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  const SliceOutputNames names = GetOutputNames();
  const CSliceViewSettings& settings = GetSliceSettings();
  return WriteImageFile(
      JoinPath(settings.strTempFolder, FormatTimeName(names.lpszPrefix + std::wstring(names.lpszTimeFormat) + L".raw", L"", now)),
      pWnd, names.lpszTypeText, 0, width, level, settings.iBitDepthForDICOM, settings.bColorDICOM,
      Doc()->GetShowRulers());
}

// Adds one entry behind those already in the vector; an empty string from ExportRawImage means
// failure and adds nothing.
BOOL CSliceView::ExportRawImages(std::vector<std::wstring>& paths) {
  const std::wstring description = ExportRawImage(QDateTime::currentDateTime());
  if (description.empty()) return FALSE;
  paths.push_back(description);
  return TRUE;
}

// The date handed on is that of the data set, not the time of printing. The list side of the job
// is a separate interface and is reached by a cast.
void CSliceView::AddPrintImages(IVarnelJob& job) {
  if (const CSellanDoc* pDoc = Doc())
    PrintView(dynamic_cast<IPrintImageList*>(&job), job.GetStaticImagesFolder(), DataSetDateOf(*pDoc));
}

void CSliceView::SaveForHost(const QDateTime& now) {
  CSellanDoc* pDoc = Doc();
  CBitmapWnd* pWnd = GetOutputWindow();
  if (!pWnd || !pDoc) return;
  const SliceOutputNames names = GetOutputNames();
  IHostLink* pHost = HostLinkOf(pDoc);
  // Without a host or its database the view's ordinary export command is used instead. It is
  // posted, not sent, so it runs only after this method has returned.
  if (!pHost || !pHost->IsDatabaseAvailable()) {
    PostMessage(WM_COMMAND, names.nExportCommand, 0);
    return;
  }
  // The empty template makes FormatTimeName go straight to the default, so the user's naming
  // format plays no part in files for the host.
  SaveImageAndReport(JoinPath(GetSliceSettings().strTempFolder,
                              FormatTimeName(L"", names.lpszPrefix + std::wstring(names.lpszTimeFormat) + L".bmp", now)),
                     pWnd, names.lpszTypeText, 0, pDoc->GetShowRulers());
}

void CSliceView::OnExportImage() {
  CBitmapWnd* pWnd = GetOutputWindow();
  if (!pWnd || !Doc()) return;
  // The stamp comes from the data set and goes to the minute: 9 March 2024 at 14:05 gives
  // 20240309_1405.
  SaveImageAs(GetOutputNames().lpszPrefix + FormatDataSetDate(*Doc(), L"%Y%m%d_%H%M"), pWnd);
}

void CSliceView::DicomSnapshot(const QDateTime& now) {
  CSellanDoc* pDoc = Doc();
  IHostLink* pHost = HostLinkOf(pDoc);
  CBitmapWnd* pWnd = GetOutputWindow();
  // There is no fallback as in SaveForHost: without the host's database nothing is written.
  if (!pWnd || !pHost || !pHost->IsDatabaseAvailable()) return;
  const CImageFilters* pFilters = GetImageFilters();
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  const SliceOutputNames names = GetOutputNames();
  const CSliceViewSettings& settings = GetSliceSettings();
  SaveImageForDICOM(
      JoinPath(settings.strTempFolder, FormatTimeName(L"", names.lpszPrefix + std::wstring(names.lpszTimeFormat) + L".raw", now)),
      pWnd, names.lpszTypeText, 0, width, level, settings.iBitDepthForDICOM, settings.bColorDICOM,
      pDoc->GetShowRulers());
}

// ---- thickness ----

void CSliceView::OnGalleryThickness() {
  double value = 0;
  // The value counts only when a click was found; otherwise the thickness stays as it is.
  if (Doc() && ClickedMenuValue(*Doc(), GetOutputNames().nThicknessMenu, value)) SetThickness(value);
}

// Without thickness data the gallery stays enabled, but its checked item is left alone.
void CSliceView::OnUpdateGalleryThickness(CCmdUI* pCmdUI) {
  const CImageData* pData = GetThicknessImageData();
  if (Doc() && pData)
    SelectMenuGalleryValue(*Doc(), pCmdUI, pData->GetThickness());
  else
    pCmdUI->Enable(TRUE);
}

void CSliceView::OnThicknessCustom() {
  const CImageData* pData = GetThicknessImageData();
  double value = pData ? pData->GetThickness() : 0;
  // AskCustomThickness may change the document's menu even when it returns FALSE; only the
  // thickness waits for OK.
  if (pData && Doc() && AskCustomThickness(this, *Doc(), GetOutputNames().nThicknessMenu, value)) SetThickness(value);
}

// ---- implants ----

void CSliceView::PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                              const std::wstring* pUid) {
  if (Doc()) Doc()->SetImplantAt(main, sub, poi, pUid);
}

// Needs an output window, which both callers check first. The stored screen point is used because
// the cursor has moved on to the menu item by now. ScreenToClient works on a copy, so the member
// keeps its screen coordinates.
C3DVectorD CSliceView::ContextMenuVolumePoint() const {
  CBitmapWnd* pWnd = GetOutputWindow();
  CPoint point = m_ptContextMenu;
  pWnd->ScreenToClient(&point);
  return pWnd->ClientToVolume(point);
}

void CSliceView::OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"%ls::OnGalleryImplantFavourites()", GetOutputNames().lpszViewClass);
  // The pointer refers to the text inside the gallery item, so the item has to stay in place until
  // PlaceImplant has returned.
  const std::wstring* pUid = ClickedImplantUid(pItem, log);
  if (!pUid || !GetOutputWindow() || !Doc()) return;
  C3DVectorD main, sub;
  GetImplantAxes(main, sub);
  PlaceImplant(main, sub, ContextMenuVolumePoint(), pUid);
}

void CSliceView::OnGalleryImplantFavouritesCommand() { OnGalleryImplantFavourites(TakeClickedFavourite()); }

void CSliceView::OnAddImplantSelect() {
  if (!GetOutputWindow() || !Doc()) return;
  C3DVectorD main, sub;
  GetImplantAxes(main, sub);
  // The null pointer says that no particular implant was chosen; axes and point are found as for a
  // favourite.
  PlaceImplant(main, sub, ContextMenuVolumePoint(), nullptr);
}

// ---- shared by the slice views ----

BOOL ClickedMenuValue(CSellanDoc& doc, UINT nID, double& value) {
  const int index = doc.GetClickedMenuItem(nID);
  CCustomMenuDouble* pMenu = doc.GetNumberMenu(nID);
  if (index < 0 || !pMenu) return FALSE;
  if (pMenu->m_pGalleryItems)
    if (const CXTPControlGalleryItem* pItem = pMenu->m_pGalleryItems->FindItem(static_cast<UINT>(index)))
      if (const auto* pValue = std::any_cast<double>(&pItem->GetPayload())) {
        value = *pValue;
        return TRUE;
      }
  if (index >= pMenu->GetSize()) return FALSE;
  value = pMenu->GetAt(index).value;
  return TRUE;
}

void SelectMenuGalleryValue(CSellanDoc& doc, CCmdUI* pCmdUI, double value) {
  pCmdUI->Enable(TRUE);
  const CCustomMenuDouble* pMenu = doc.GetNumberMenu(pCmdUI->m_nID);
  CXTPControlGalleryItems* pItems = pMenu ? pMenu->m_pGalleryItems : nullptr;
  if (!pItems) return;
  int selected = -1;
  // Stops at the first match, so of two equal entries the upper one is checked. Without a match -1
  // is passed on.
  for (int i = 0; i < pItems->GetItemCount() && selected < 0; ++i) {
    const auto* pValue = std::any_cast<double>(&pItems->GetItem(i)->GetPayload());
    if (pValue && pMenu->IsEqual(*pValue, value)) selected = i;
  }
  pItems->SetSelectedItem(selected);
}

const std::wstring* ClickedImplantUid(const CXTPControlGalleryItem* pItem, CSmartLog_& log) {
  // No item and an item whose payload is not a string both give null, so one test covers the two.
  const auto* pUid = pItem ? std::any_cast<std::wstring>(&pItem->GetPayload()) : nullptr;
  if (!pUid) {
    log.LogFormatLineW(L"Unable to get the element clicked");
    return nullptr;
  }
  log.LogFormatLineW(L"Found a valid implant.\nMenu item: %d, Label: %ls, UID: %ls", pItem->GetIndex(),
                     pItem->GetCaption().c_str(), pUid->c_str());
  return pUid;
}

BOOL AskCustomThickness(CWnd* pParent, CSellanDoc& doc, UINT nMenuID, double& value) {
  // The fields left out keep their defaults: three decimal places, a minimum of 0, the unit mm and
  // no odd or even rule.
  return AskCustomNumber(pParent, doc, nMenuID,
                         {IDS_CUSTOM_THICKNESS, IDS_CUSTOMIZE_THICKNESS_MENU, IDS_THICKNESS_LABEL}, value);
}

QDateTime DataSetDateOf(const CSellanDoc& doc) {
  // Without a valid load date the clock is read at each call, so two calls can then give different
  // times.
  return doc.m_dtLoaded.isValid() ? doc.m_dtLoaded : QDateTime::currentDateTime();
}

std::wstring FormatDataSetDate(const CSellanDoc& doc, const wchar_t* lpszFormat) {
  // The empty template is refused by FormatTimeName, which leaves the given format as the one that
  // is used.
  return FormatTimeName(L"", lpszFormat, DataSetDateOf(doc));
}
