// The panorama view's output: print snapshot and printing, the raw dump, copy and drag data.
#include <QClipboard>
#include <QGuiApplication>

#include "foundation/TempFolder.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceTransfer.h"

namespace {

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
  const std::wstring path = JoinPath(strFolder, FormatTimeName(L"PAN_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  return AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr,
                             m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0);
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
  CTransferImageList list;
  QImage dib;
  if (!AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, FALSE, path, &list, bForCopy ? &dib : nullptr,
                           m_pWnd->m_bScaleRulerToCrossSections, -1, -1.0))
    return nullptr;
  return MakeTransferMime(path, list, bForCopy && !dib.isNull() ? &dib : nullptr);
}

void CPanoramaView::OnCopyImage() {
  if (std::unique_ptr<QMimeData> pMime = MakeTransferData(TRUE, QDateTime::currentDateTime()))
    QGuiApplication::clipboard()->setMimeData(pMime.release());
}
