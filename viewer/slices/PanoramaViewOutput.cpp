// The panorama view's output: print snapshot and printing, the raw dump, copy and drag data,
// saving for the host and on disk, the DICOM snapshot; its thickness, ruler, implant and
// mid-sagittal lock commands.
#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "platform/uikit/Gallery.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceTransfer.h"

namespace {

constexpr UINT kExportPanorama = 32889;
constexpr UINT kThicknessMenu = 33627;

IHostLink* HostLinkOf(CSellanDoc* pDoc) { return pDoc ? dynamic_cast<IHostLink*>(pDoc->GetHostLink()) : nullptr; }

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return GetTempFilePath(name);
  return folder.back() == L'/' ? folder + name : folder + L"/" + name;
}

}  // namespace

BOOL CPanoramaView::AddPrintSnapshot(IPrintImageList* pList, const std::wstring& strFolder,
                                     const QDateTime& dataSetDate) {
  if (!m_pWnd || !pList) return FALSE;
  const std::wstring path =
      JoinPath(strFolder, L"CT_PANORAMA" + FormatTimeName(L"_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  const int vertical = m_pWnd->SetLineStyle(1, 1, FALSE);
  const int horizontal = m_pWnd->SetLineStyle(2, 1, FALSE);
  const BOOL bAdded = AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr,
                                          m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0);
  m_pWnd->SetLineStyle(1, vertical, FALSE);
  m_pWnd->SetLineStyle(2, horizontal, FALSE);
  return bAdded;
}

BOOL CPanoramaView::PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) {
  if (!m_pWnd || !m_pWnd->HasImage() || !IsValid(GetCurve()) || !pList) return FALSE;
  // The joint panoramas print into the side's sub-folder.
  const WORD type = GetPrintImageType();
  const std::wstring side = GetTmjSideLabel(type);
  std::wstring folder = strFolder;
  if (!side.empty() && !strFolder.empty()) {
    folder = JoinPath(strFolder, side);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
  }
  const std::wstring path = JoinPath(folder, FormatTimeName(L"PAN_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  return AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr,
                             m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0);
}

void CPanoramaView::AddPrintImages(IVarnelJob& job) {
  if (const CSellanDoc* pDoc = Doc())
    PrintView(dynamic_cast<IPrintImageList*>(&job), job.GetStaticImagesFolder(), DataSetDateOf(*pDoc));
}

std::wstring CPanoramaView::ExportRawImage(const QDateTime& now) {
  if (!m_pWnd || !Doc()) return std::wstring();
  const CImageFilters* pFilters = GetImageFilters();
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  return WriteImageFile(JoinPath(m_settings.strTempFolder, FormatTimeName(L"PAN_%Y%m%d_%H%M.raw", L"", now)), m_pWnd,
                        L"CT_PANORAMA", 0, width, level, m_settings.iBitDepthForDICOM, m_settings.bColorDICOM,
                        Doc()->GetShowRulers());
}

std::wstring CPanoramaView::TransferFilePath(const QDateTime& now) const {
  return JoinPath(m_settings.strTempFolder, FormatTimeName(m_strNamingFormat, L"PAN_%Y%m%d_%H%M%S.bmp", now));
}

std::unique_ptr<QMimeData> CPanoramaView::MakeTransferData(BOOL bForCopy, const QDateTime& now) {
  if (!m_pWnd) return nullptr;
  const std::wstring path = TransferFilePath(now);
  const std::unique_ptr<CVarnelImageList> pList = MakeTransferImageList(Doc());
  QImage dib;
  if (!AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, FALSE, path, pList.get(), bForCopy ? &dib : nullptr,
                           m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0))
    return nullptr;
  return MakeTransferMime(path, pList->GetXmlAsGlobal(), bForCopy && !dib.isNull() ? &dib : nullptr);
}

void CPanoramaView::OnCopyImage() {
  if (std::unique_ptr<QMimeData> pMime = MakeTransferData(TRUE, QDateTime::currentDateTime()))
    QGuiApplication::clipboard()->setMimeData(pMime.release());
}

// ---- saving ----

void CPanoramaView::SavePanorama(const QDateTime& now) {
  CSellanDoc* pDoc = Doc();
  if (!m_pWnd || !pDoc) return;
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!pHost || !pHost->IsDatabaseAvailable()) {
    PostMessage(WM_COMMAND, kExportPanorama, 0);
    return;
  }
  SaveImageAndReport(JoinPath(m_settings.strTempFolder, FormatTimeName(L"", L"PAN_%Y%m%d_%H%M.bmp", now)), m_pWnd,
                     L"CT_PANORAMA", 0, pDoc->GetShowRulers());
}

void CPanoramaView::OnSavePanorama() { SavePanorama(QDateTime::currentDateTime()); }

void CPanoramaView::OnExportPanorama() {
  if (!m_pWnd || !Doc()) return;
  SaveImageAs(L"PAN_" + FormatDataSetDate(*Doc(), L"%Y%m%d_%H%M"), m_pWnd);
}

BOOL CPanoramaView::ExportRawImages(std::vector<std::wstring>& paths) {
  const std::wstring description = ExportRawImage(QDateTime::currentDateTime());
  if (description.empty()) return FALSE;
  paths.push_back(description);
  return TRUE;
}

void CPanoramaView::DicomSnapshot(const QDateTime& now) {
  CSellanDoc* pDoc = Doc();
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!m_pWnd || !pHost || !pHost->IsDatabaseAvailable()) return;
  const CImageFilters* pFilters = GetImageFilters();
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  SaveImageForDICOM(JoinPath(m_settings.strTempFolder, FormatTimeName(L"", L"PAN_%Y%m%d_%H%M.raw", now)), m_pWnd,
                    L"CT_PANORAMA", 0, width, level, m_settings.iBitDepthForDICOM, m_settings.bColorDICOM,
                    pDoc->GetShowRulers());
}

BOOL CPanoramaView::PrintSnapshot() {
  CSellanDoc* pDoc = Doc();
  if (!m_pWnd || !pDoc) return FALSE;
  const std::wstring base = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  CVarnelImageList job(pDoc->m_patientInformation, base, L"");
  const std::wstring folder = job.GetStaticImagesFolder();
  const QDateTime date = pDoc->m_dtLoaded.isValid() ? pDoc->m_dtLoaded : QDateTime::currentDateTime();
  if (!plat::IsDirectory(folder) || !AddPrintSnapshot(&job, folder, date) || job.GetImageCount() == 0) {
    DeleteFolderSilently(job.GetFolder());
    return FALSE;
  }
  const CSize size = m_pWnd->GetOriginalImageSize();
  if (size.cx != 0 && size.cy != 0)
    if (IHostLink* pHost = HostLinkOf(pDoc))
      pHost->FireImagesSavedForPrint(job.GetFolder(), job.GetLastImagePath(), size.cx, size.cy,
                                     pDoc->GetVoxelSizeMM(), L"CT_PANORAMA", pDoc->m_szPatientID,
                                     job.GetImageListText());
  return TRUE;
}

void CPanoramaView::OnUpdateSaveCommand(CCmdUI* pCmdUI) {
  if (m_bEnableImageCreation && !(m_pWnd && m_pWnd->HasImage() && !m_pWnd->IsLineDragged(2))) pCmdUI->Enable(FALSE);
}

void CPanoramaView::OnUpdateCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(m_pWnd && m_pWnd->HasImage()); }

// ---- thickness and rulers ----

void CPanoramaView::SetThickness(double value) {
  CPanoramaImageData* pData = GetPanoramaImageData();
  if (!pData || !Doc() || std::fabs(value - pData->GetThickness()) < 1e-6) return;
  pData->SetThickness(value);
  Doc()->UpdateAllViews(nullptr, 0x8000, nullptr);
  OnUpdate(nullptr, 0x82, nullptr);
}

void CPanoramaView::OnGalleryThickness() {
  double value = 0;
  if (Doc() && ClickedMenuValue(*Doc(), kThicknessMenu, value)) SetThickness(value);
}

void CPanoramaView::OnUpdateGalleryThickness(CCmdUI* pCmdUI) {
  const CPanoramaImageData* pData = GetPanoramaImageData();
  if (Doc() && pData)
    SelectMenuGalleryValue(*Doc(), pCmdUI, pData->GetThickness());
  else
    pCmdUI->Enable(TRUE);
}

void CPanoramaView::OnThicknessCustom() {
  const CPanoramaImageData* pData = GetPanoramaImageData();
  double value = pData ? pData->GetThickness() : 0;
  if (pData && Doc() && AskCustomThickness(this, *Doc(), kThicknessMenu, value)) SetThickness(value);
}

void CPanoramaView::OnRulerPosition(UINT nID) {
  if (CPanoramaImageData* pData = GetPanoramaImageData()) pData->SetRulerPosition(static_cast<int>(nID - 33337));
  if (CCurveData* pCurve = GetCurve()) pCurve->NotifyViews(nullptr, 0x4008002, WPARAM(0));
}

void CPanoramaView::OnUpdateRulerPosition(CCmdUI* pCmdUI) {
  const CPanoramaImageData* pData = GetPanoramaImageData();
  pCmdUI->Enable(m_pWnd != nullptr);
  pCmdUI->SetCheck(pData && pCmdUI->m_nID == 33337 + static_cast<UINT>(pData->GetRulerPosition()) ? 1 : 0);
}

// ---- implants ----

void CPanoramaView::PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                                 const std::wstring* pUid) {
  if (Doc()) Doc()->SetImplantAt(main, sub, poi, pUid);
}

void CPanoramaView::OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"CPanoramaView::OnGalleryImplantFavourites()");
  const std::wstring* pUid = ClickedImplantUid(pItem, log);
  if (!pUid) return;
  if (!m_pWnd) return;
  CPoint point = m_ptContextMenu;
  m_pWnd->ScreenToClient(&point);
  const C3DSlicePlane& plane = m_pWnd->GetSlicePlane();
  PlaceImplant(plane.vectVertical, plane.vectNormal, m_pWnd->ClientToVolume(point), pUid);
}

void CPanoramaView::OnGalleryImplantFavouritesCommand() { OnGalleryImplantFavourites(TakeClickedFavourite()); }

void CPanoramaView::OnAddImplantSelect() {
  if (!m_pWnd) return;
  CPoint point = m_ptContextMenu;
  m_pWnd->ScreenToClient(&point);
  const C3DSlicePlane& plane = m_pWnd->GetSlicePlane();
  PlaceImplant(plane.vectVertical, plane.vectNormal, m_pWnd->ClientToVolume(point), nullptr);
}

// ---- mid-sagittal lock, cancel ----

void CPanoramaView::OnLockMidSagittalLine() {
  if (CCurveData* pCurve = GetCurve(); IsValid(pCurve)) pCurve->m_bLockMidSagittalLine = !pCurve->m_bLockMidSagittalLine;
}

void CPanoramaView::OnUpdateLockMidSagittalLine(CCmdUI* pCmdUI) {
  const CCurveData* pCurve = GetCurve();
  const bool bValid = IsValid(pCurve);
  pCmdUI->Enable(bValid);
  pCmdUI->SetCheck(bValid && pCurve->m_bLockMidSagittalLine ? 1 : 0);
}

void CPanoramaView::OnReconstructVolume() {
  // The region's centre is the curve's cross-section at the document's zoom position, which the
  // curve's axial view reconstructs around.
  const CCurveData* pCurve = GetCurve();
  if (auto* pAxial = dynamic_cast<CAxialView*>(pCurve ? pCurve->FindView(RUNTIME_CLASS(CAxialView)) : nullptr))
    pAxial->OnReconstructVolume();
}

void CPanoramaView::OnCancelEdit() {
  if (m_pWnd) m_pWnd->PostMessage(WM_COMMAND, 32851, 0);
}
