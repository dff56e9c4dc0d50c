// The axial view's output: the copy's and drag's transfer data, the raw dump and printing.
#include <QClipboard>
#include <QGuiApplication>

#include "foundation/TempFolder.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/SliceTransfer.h"

namespace {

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
  CTransferImageList list;
  QImage dib;
  if (!AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, FALSE, path, &list, bForCopy ? &dib : nullptr, FALSE, -1,
                           -1.0))
    return nullptr;
  return MakeTransferMime(path, list, bForCopy && !dib.isNull() ? &dib : nullptr);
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
  const std::wstring path = JoinPath(strFolder, FormatTimeName(L"Axial_%Y%m%d_%H%M.bmp", L"", dataSetDate));
  return AddImageToPrintList(m_pWnd, GetPrintImageType(), 0, TRUE, path, pList, nullptr, FALSE, -1, -1.0);
}
