// The axial view's output: the copy's and drag's transfer data, the raw dump, saving for the host
// and on disk, the DICOM and print snapshots and printing; its thickness and implant commands.
#include <QClipboard>
#include <QGuiApplication>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/uikit/Gallery.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/SliceValueMenus.h"

namespace {

constexpr UINT kExportAxial = 33199;
constexpr UINT kThicknessMenu = 33625;

IHostLink* HostLinkOf(CSellanDoc* pDoc) { return pDoc ? dynamic_cast<IHostLink*>(pDoc->GetHostLink()) : nullptr; }

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return GetTempFilePath(name);
  return folder.back() == L'/' ? folder + name : folder + L"/" + name;
}

}  // namespace

std::wstring CAxialView::TransferFilePath(const QDateTime& now) const {
  return JoinPath(m_settings.strTempFolder, FormatTimeName(m_strNamingFormat, L"Axial_%Y%m%d_%H%M%S.bmp", now));
}

std::unique_ptr<QMimeData> CAxialView::MakeTransferData(BOOL bForCopy, const QDateTime& now) {
  if (!m_pWnd) return nullptr;
  const std::wstring path = TransferFilePath(now);
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(Doc());
  QImage dib;
  if (!AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, FALSE, path, pList.get(), bForCopy ? &dib : nullptr, FALSE, -1,
                           -1.0))
    return nullptr;
  return MakeTransferMime(path, pList->GetXmlAsGlobal(), bForCopy && !dib.isNull() ? &dib : nullptr);
}

void CAxialView::OnCopyImage() {
  if (std::unique_ptr<QMimeData> pMime = MakeTransferData(TRUE, QDateTime::currentDateTime()))
    QGuiApplication::clipboard()->setMimeData(pMime.release());
}

std::wstring CAxialView::ExportRawImage(const QDateTime& now) {
  if (!m_pWnd || !Doc()) return std::wstring();
  const CImageFilters* pFilters = GetImageFilters();
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  return WriteImageFile(JoinPath(m_settings.strTempFolder, FormatTimeName(L"Axial_%Y%m%d_%H%M%S.raw", L"", now)),
                        m_pWnd, L"CT_Z", 0, width, level, m_settings.iBitDepthForDICOM, m_settings.bColorDICOM,
                        Doc()->GetShowRulers());
}

BOOL CAxialView::PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) {
  if (!m_pWnd || !m_pWnd->HasImage() || !pList) return FALSE;
  if (!CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images").ReadBool(L"bPrintAxialImage", true))
    return FALSE;
  const std::wstring path = JoinPath(strFolder, FormatTimeName(L"Axial_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  return AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr, FALSE, -1, -1.0);
}

void CAxialView::AddPrintImages(IVarnelJob& job) {
  if (const CSellanDoc* pDoc = Doc())
    PrintView(dynamic_cast<IPrintImageList*>(&job), job.GetStaticImagesFolder(), DataSetDateOf(*pDoc));
}

BOOL CAxialView::ExportRawImages(std::vector<std::wstring>& paths) {
  const std::wstring description = ExportRawImage(QDateTime::currentDateTime());
  if (description.empty()) return FALSE;
  paths.push_back(description);
  return TRUE;
}

void CAxialView::SaveAxial(const QDateTime& now) {
  CSellanDoc* pDoc = Doc();
  if (!m_pWnd || !pDoc) return;
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!pHost || !pHost->IsDatabaseAvailable()) {
    PostMessage(WM_COMMAND, kExportAxial, 0);
    return;
  }
  SaveImageAndReport(JoinPath(m_settings.strTempFolder, FormatTimeName(L"", L"Axial_%Y%m%d_%H%M%S.bmp", now)), m_pWnd,
                     L"CT_Z", 0, pDoc->GetShowRulers());
}

void CAxialView::OnExportAxial() {
  if (!m_pWnd || !Doc()) return;
  SaveImageAs(L"Axial_" + FormatDataSetDate(*Doc(), L"%Y%m%d_%H%M"), m_pWnd);
}

void CAxialView::DicomSnapshot(const QDateTime& now) {
  CSellanDoc* pDoc = Doc();
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!m_pWnd || !pHost || !pHost->IsDatabaseAvailable()) return;
  const CImageFilters* pFilters = GetImageFilters();
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  SaveImageForDICOM(JoinPath(m_settings.strTempFolder, FormatTimeName(L"", L"Axial_%Y%m%d_%H%M%S.raw", now)), m_pWnd,
                    L"CT_Z", 0, width, level, m_settings.iBitDepthForDICOM, m_settings.bColorDICOM,
                    pDoc->GetShowRulers());
}

BOOL CAxialView::PrintSnapshot(CBitmapWnd* pWnd) {
  CSellanDoc* pDoc = Doc();
  if (!pWnd || !pDoc) return FALSE;
  const std::wstring base = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  CVarnelImageList job(pDoc->m_patientInformation, base, L"");
  const std::wstring folder = job.GetStaticImagesFolder();
  const std::wstring path = JoinPath(folder, L"CT_Z" + FormatDataSetDate(*pDoc, L"_%Y%m%d_%H%M.bmp"));
  if (!plat::IsDirectory(folder) ||
      !AddImageToPrintList(pWnd, GetPrintImageType(), 0, TRUE, path, &job, nullptr, FALSE, -1, -1.0)) {
    DeleteFolderSilently(job.GetFolder());
    return FALSE;
  }
  const CSize size = pWnd->GetOriginalImageSize();
  if (size.cx != 0 && size.cy != 0)
    if (IHostLink* pHost = HostLinkOf(pDoc))
      pHost->FireImagesSavedForPrint(job.GetFolder(), path, size.cx, size.cy, pDoc->GetVoxelSizeMM(), L"CT_Z",
                                     pDoc->m_szPatientID, job.GetImageListText());
  return TRUE;
}

void CAxialView::OnUpdateSaveCommand(CCmdUI* pCmdUI) {
  const CSellanDoc* pDoc = Doc();
  pCmdUI->Enable(pDoc && !pDoc->IsBusyEventSet() && m_pWnd && m_pWnd->HasImage());
}

// ---- thickness ----

void CAxialView::SetThickness(double value) {
  CAxialImageData* pData = GetAxialImageData();
  if (!pData || std::fabs(value - pData->GetThickness()) < 1e-6) return;
  pData->SetThickness(value);
  if (CCurveData* pCurve = Doc() ? Doc()->GetCurveData(m_strCurveKey) : nullptr)
    pCurve->NotifyViews(nullptr, 0x8000, WPARAM(0));
  OnUpdate(nullptr, 0x84, nullptr);
}

void CAxialView::OnGalleryThickness() {
  double value = 0;
  if (Doc() && ClickedMenuValue(*Doc(), kThicknessMenu, value)) SetThickness(value);
}

void CAxialView::OnUpdateGalleryThickness(CCmdUI* pCmdUI) {
  const CAxialImageData* pData = GetAxialImageData();
  if (Doc() && pData)
    SelectMenuGalleryValue(*Doc(), pCmdUI, pData->GetThickness());
  else
    pCmdUI->Enable(TRUE);
}

void CAxialView::OnThicknessCustom() {
  const CAxialImageData* pData = GetAxialImageData();
  double value = pData ? pData->GetThickness() : 0;
  if (pData && Doc() && AskCustomThickness(this, *Doc(), kThicknessMenu, value)) SetThickness(value);
}

// ---- implants ----

void CAxialView::PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                              const std::wstring* pUid) {
  if (Doc()) Doc()->SetImplantAt(main, sub, poi, pUid);
}

C3DVectorD CAxialView::ContextMenuVolumePoint() const {
  CPoint point = m_ptContextMenu;
  m_pWnd->ScreenToClient(&point);
  return m_pWnd->ClientToVolume(point);
}

void CAxialView::OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"CAxialView::OnGalleryImplantFavourites()");
  const std::wstring* pUid = ClickedImplantUid(pItem, log);
  if (!pUid) return;
  if (!m_pWnd || !Doc()) return;
  const CAttitude& a = CurrentAttitude();
  PlaceImplant(a.v3dup, a.v3dright, ContextMenuVolumePoint(), pUid);
}

void CAxialView::OnAddImplantSelect() {
  if (!m_pWnd || !Doc()) return;
  const CAttitude& a = CurrentAttitude();
  PlaceImplant(a.v3dup, a.v3dright, ContextMenuVolumePoint(), nullptr);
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
  for (int i = 0; i < pItems->GetItemCount() && selected < 0; ++i) {
    const auto* pValue = std::any_cast<double>(&pItems->GetItem(i)->GetPayload());
    if (pValue && pMenu->IsEqual(*pValue, value)) selected = i;
  }
  pItems->SetSelectedItem(selected);
}

const std::wstring* ClickedImplantUid(const CXTPControlGalleryItem* pItem, CSmartLog_& log) {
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
  return AskCustomNumber(pParent, doc, nMenuID, {L"Custom Thickness", L"Customize Thickness Menu", L"Thickness:"}, value);
}

QDateTime DataSetDateOf(const CSellanDoc& doc) {
  return doc.m_dtLoaded.isValid() ? doc.m_dtLoaded : QDateTime::currentDateTime();
}

std::wstring FormatDataSetDate(const CSellanDoc& doc, const wchar_t* lpszFormat) {
  return FormatTimeName(L"", lpszFormat, DataSetDateOf(doc));
}
