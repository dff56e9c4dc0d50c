// The panorama view's output: the names of its files and commands, the print snapshot and
// printing, saving; its thickness, ruler, implant axes and mid-sagittal lock commands. The rest of
// its output is the slice view's.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/TempFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/CmdUI.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceTransfer.h"

SliceOutputNames CPanoramaView::GetOutputNames() const {
  // The values fill SliceOutputNames by position, so their order has to match the order of its
  // fields.
  return {L"CPanoramaView", L"PAN_", L"%Y%m%d_%H%M", L"CT_PANORAMA", 32889, 33627};
}

CImageData* CPanoramaView::GetThicknessImageData() const { return GetPanoramaImageData(); }

void CPanoramaView::GetImplantAxes(C3DVectorD& main, C3DVectorD& sub) const {
  const C3DSlicePlane& plane = m_pWnd->GetSlicePlane();
  main = plane.vectVertical;
  sub = plane.vectNormal;
}

BOOL CPanoramaView::IsRulerScaledToCrossSections() const { return m_pWnd && m_pWnd->m_bScaleRulerToCrossSections; }

CAnnotationCollection& CPanoramaView::GetDragAnnotations() const { return Doc()->m_panoramaAnnotations; }

BOOL CPanoramaView::AddPrintSnapshot(IPrintImageList* pList, const std::wstring& strFolder,
                                     const QDateTime& dataSetDate) {
  if (!m_pWnd || !pList) return FALSE;
  const std::wstring path =
      JoinPath(strFolder, L"CT_PANORAMA" + FormatTimeName(L"_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  // Style 1 lacks bit 0x2, without which a position window draws no line cursor. Each line gets
  // its own call because SetLineStyle returns the old styles of all masked lines ORed together;
  // one call with mask 3 would lose which style belonged to which line. FALSE suppresses the
  // repaint, here and when the styles are put back, and they are put back whether or not the image
  // was added.
  const int vertical = m_pWnd->SetLineStyle(1, 1, FALSE);
  const int horizontal = m_pWnd->SetLineStyle(2, 1, FALSE);
  const BOOL bAdded = AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr,
                                          m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0);
  m_pWnd->SetLineStyle(1, vertical, FALSE);
  m_pWnd->SetLineStyle(2, horizontal, FALSE);
  return bAdded;
}

BOOL CPanoramaView::PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) {
  // All conditions are tested before the folder is touched, so a view with nothing to print
  // creates no side sub-folder.
  if (!m_pWnd || !m_pWnd->HasImage() || !IsValid(GetCurve()) || !pList) return FALSE;
  // The joint panoramas print into the side's sub-folder.
  const WORD type = GetPrintImageType();
  const std::wstring side = GetTmjSideLabel(type);
  std::wstring folder = strFolder;
  if (!side.empty() && !strFolder.empty()) {
    folder = JoinPath(strFolder, side);
    // create_directories accepts a folder that already exists, so printing both sides or printing
    // twice needs no test. An error does not stop the method: the path still names the sub-folder,
    // and the result is whatever AddImageToPrintList returns.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(folder), ignored);
  }
  const std::wstring path = JoinPath(folder, FormatTimeName(L"PAN_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  return AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr,
                             m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0);
}

// ---- saving ----

void CPanoramaView::OnSavePanorama() { SavePanorama(QDateTime::currentDateTime()); }

BOOL CPanoramaView::PrintSnapshot() {
  CSellanDoc* pDoc = Doc();
  if (!m_pWnd || !pDoc) return FALSE;
  const std::wstring base = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  CVarnelImageList job(pDoc->m_patientInformation, base, L"");
  const std::wstring folder = job.GetStaticImagesFolder();
  // The file name carries the time the data set was loaded, and the current time only when no
  // valid load time is known.
  const QDateTime date = pDoc->m_dtLoaded.isValid() ? pDoc->m_dtLoaded : QDateTime::currentDateTime();
  // The tests run left to right: the picture is attempted only once the job's image folder exists,
  // and the count is read after the attempt. On failure the job's folder is deleted; on success it
  // stays, because the host is given its path.
  if (!plat::IsDirectory(folder) || !AddPrintSnapshot(&job, folder, date) || job.GetImageCount() == 0) {
    DeleteFolderSilently(job.GetFolder());
    return FALSE;
  }
  // A zero width or height only suppresses the message to the host. The result stays TRUE, as the
  // image has been added by then.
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
  // The value is stored before the hint goes out and before the view renders again, so both work
  // with the new thickness.
  pData->SetThickness(value);
  Doc()->UpdateAllViews(nullptr, 0x8000, nullptr);
  OnUpdate(nullptr, 0x82, nullptr);
}

void CPanoramaView::OnRulerPosition(UINT nID) {
  // The commands are consecutive: 33337 sets position 0, 33339 sets position 2.
  // OnUpdateRulerPosition adds the same base to find the item to check, so the two must change
  // together.
  if (CPanoramaImageData* pData = GetPanoramaImageData()) pData->SetRulerPosition(static_cast<int>(nID - 33337));
  if (CCurveData* pCurve = GetCurve()) pCurve->NotifyViews(nullptr, 0x4008002, WPARAM(0));
}

void CPanoramaView::OnUpdateRulerPosition(CCmdUI* pCmdUI) {
  const CPanoramaImageData* pData = GetPanoramaImageData();
  pCmdUI->Enable(m_pWnd != nullptr);
  pCmdUI->SetCheck(pData && pCmdUI->m_nID == 33337 + static_cast<UINT>(pData->GetRulerPosition()) ? 1 : 0);
}

// ---- mid-sagittal lock, cancel ----

void CPanoramaView::OnLockMidSagittalLine() {
  if (CCurveData* pCurve = GetCurve(); IsValid(pCurve)) pCurve->m_bLockMidSagittalLine = !pCurve->m_bLockMidSagittalLine;
}

void CPanoramaView::OnUpdateLockMidSagittalLine(CCmdUI* pCmdUI) {
  const CCurveData* pCurve = GetCurve();
  const bool bValid = IsValid(pCurve);
  pCmdUI->Enable(bValid);
  // bValid comes first so that the curve's flag is read only for a valid curve; otherwise the item
  // is disabled and unchecked.
  pCmdUI->SetCheck(bValid && pCurve->m_bLockMidSagittalLine ? 1 : 0);
}

void CPanoramaView::OnReconstructVolume() {
  // The region's centre is the curve's cross-section at the document's zoom position, which the
  // curve's axial view reconstructs around.
  const CCurveData* pCurve = GetCurve();
  // Without a curve, or when the curve has no axial view, the cast yields null and the command
  // does nothing.
  if (auto* pAxial = dynamic_cast<CAxialView*>(pCurve ? pCurve->FindView(RUNTIME_CLASS(CAxialView)) : nullptr))
    pAxial->OnReconstructVolume();
}

void CPanoramaView::OnCancelEdit() {
  // 32851 is the escape command that PosBitmapWnd.cpp handles as kPosCmdEscape. It is posted, so
  // the window cancels after the current command handler has returned.
  if (m_pWnd) m_pWnd->PostMessage(WM_COMMAND, 32851, 0);
}
