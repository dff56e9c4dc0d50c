// The axial view's output: the names of its files and commands, the print picture and snapshot,
// saving; its thickness and implant axes. The rest of its output is the slice view's.
#include <cmath>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/TempFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/CmdUI.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/AxialImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/print/VarnelImageList.h"
#include "viewer/shell/ShellServices.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/SliceTransfer.h"

// Supplies the shared slice output with the axial view's names and axes, puts the window's picture
// into print lists, and applies thickness changes. Both print methods go through
// AddImageToPrintList: PrintView fills the caller's list and folder, while PrintSnapshot makes a
// print job of its own and reports it to the host. SetThickness stores the value before it
// notifies the curve's views and this view, so that both work with the new one.
SliceOutputNames CAxialView::GetOutputNames() const {
  return {L"CAxialView", L"Axial_", L"%Y%m%d_%H%M%S", L"CT_Z", 33199, 33625};
}

CImageData* CAxialView::GetThicknessImageData() const { return GetAxialImageData(); }

void CAxialView::GetImplantAxes(C3DVectorD& main, C3DVectorD& sub) const {
  const CAttitude& a = CurrentAttitude();
  main = a.v3dup;
  sub = a.v3dright;
}

CAnnotationCollection& CAxialView::GetDragAnnotations() const { return Doc()->m_annotations; }

BOOL CAxialView::PrintView(IPrintImageList* pList, const std::wstring& strFolder, const QDateTime& dataSetDate) {
  if (!m_pWnd || !m_pWnd->HasImage() || !pList) return FALSE;
  if (!CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images").ReadBool(L"bPrintAxialImage", true))
    return FALSE;
  const std::wstring path = JoinPath(strFolder, FormatTimeName(L"Axial_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  return AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr, FALSE, -1, -1.0);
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
    // The job's folder already exists by name here, so a failed snapshot removes it instead of
    // leaving a job without its picture in the temp folder.
    DeleteFolderSilently(job.GetFolder());
    return FALSE;
  }
  const CSize size = pWnd->GetOriginalImageSize();
  // A picture with a zero side is not reported to the host, yet the job stays and the answer is
  // still TRUE.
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

void CAxialView::SetThickness(double value) {
  CAxialImageData* pData = GetAxialImageData();
  // Differences below 1e-6 count as no change: 1.0000004 against 1.0 neither notifies the curve's
  // views nor renders.
  if (!pData || std::fabs(value - pData->GetThickness()) < 1e-6) return;
  pData->SetThickness(value);
  if (CCurveData* pCurve = Doc() ? Doc()->GetCurveData(m_strCurveKey) : nullptr)
    pCurve->NotifyViews(nullptr, 0x8000, WPARAM(0));
  // 0x84 is RENDER with AXIAL (0x80 + 0x4).
  OnUpdate(nullptr, 0x84, nullptr);
}
