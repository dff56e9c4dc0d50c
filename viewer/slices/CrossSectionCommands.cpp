// The cross-section view's export command with its file dialog, the raw images for DICOM storage,
// the save request without a database, and the update rules of the view's commands.
#include <QDateTime>
#include <filesystem>

#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/FileDialog.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/slices/CrossSectionHints.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/SliceValueMenus.h"

using namespace xsec;

namespace {

// Exports cross-section images, writes them for the host and decides the state of the view's
// commands. ExportRawImages and OnSaveToDatabase both walk the indexes from SelectedWithCurrent
// and write one numbered file per existing window, but they treat a failed write differently. The
// paths collected then go to the host in one call. The gallery and custom handlers take a number
// from the clicked menu item or a dialog and pass it to SetThickness or SetVisibleCount.
constexpr wchar_t kExportFilter[] =
    L"JPEG File Interchange Format (*.jpg)|*.jpg|Windows Bitmap (*.bmp)|*.bmp|16-bit TIFF (*.tif)|*.tif||";


}  // namespace

BOOL CCrossSectionView::OnExportFiles() {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return FALSE;
  const COleDateTime date = CSellanDoc::GetStatusEntryDate(pDoc->m_strCurrentStatusXML);
  // Without a valid status date the proposed name is just "CS_", and the user can still complete
  // it in the dialog.
  const std::wstring name =
      L"CS_" + (date.GetStatus() == COleDateTime::valid ? date.Format(L"%Y%m%d_%H%M") : std::wstring());
  // The dialog's filter index counts from 1 in the order of kExportFilter, so 1 is JPEG, 2 is
  // bitmap and 3 is TIFF; reordering the filter changes what ExportFiles is told.
  CFileDialog dialog(FALSE, L"*.jpg", name.c_str(),
                     OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
                     kExportFilter, this);
  if (dialog.DoModal() != IDOK) return FALSE;
  // The chosen filter gives the type, whatever extension was typed.
  return ExportFiles(dialog.GetPathName(), dialog.GetFilterIndex());
}

// Appends the written paths to the caller's list. The first failed write ends the run with FALSE,
// leaving the earlier paths in the list and their files on disk. Indexes without a window are
// skipped, so a run that finds no window answers TRUE and adds nothing.
BOOL CCrossSectionView::ExportRawImages(std::vector<std::wstring>& paths) {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return FALSE;
  const CImageFilters* pFilters = GetImageFilters();
  const int width = pFilters ? pFilters->m_densityConversion.GetWindowWidth() : 0;
  const int level = pFilters ? pFilters->m_densityConversion.GetWindowLevel() : 0;
  // The stamp is taken once before the loop, so the files of one run share it and differ only in
  // the number: index 0 ends in "_1.raw". The inner quotes make CS_ literal text in Qt's date
  // pattern.
  const std::wstring stamp = QDateTime::currentDateTime().toString(QStringLiteral("'CS_'yyyyMMdd_HHmmss")).toStdWString();
  const std::wstring folder = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  for (int i : SelectedWithCurrent(TRUE, nullptr)) {
    CCSBitmapWnd* pWnd = GetWindow(i);
    if (!pWnd) continue;
    const std::wstring path =
        (std::filesystem::path(folder) / (stamp + L"_" + std::to_wstring(i + 1) + L".raw")).wstring();
    const std::wstring written = WriteImageFile(path, pWnd, L"CT_CROSS_SECTION", i + 1, width, level,
                                                m_settings.iBitDepthForDICOM, m_settings.bColorDICOM,
                                                pDoc->GetShowRulers());
    if (written.empty()) return FALSE;
    paths.push_back(written);
  }
  return TRUE;
}

void CCrossSectionView::OnDicomSnapshot() {
  CSellanDoc* pDoc = Doc();
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!pHost || !pHost->IsDatabaseAvailable()) return;
  std::vector<std::wstring> paths;
  // All or nothing: when one image could not be written, the host is not told of the others
  // either.
  if (ExportRawImages(paths)) pHost->FireImagesSavedForDICOM(paths, pDoc->m_szPatientID, pDoc->m_szCTTaskID, FALSE, L"", L"");
}

void CCrossSectionView::OnSaveToDatabase() {
  CSellanDoc* pDoc = Doc();
  IHostLink* pHost = HostLinkOf(pDoc);
  if (!pHost || !pHost->IsDatabaseAvailable()) {
    // Posted rather than sent, so the command runs from the message queue after this handler has
    // returned.
    PostMessage(WM_COMMAND, 32891, 0);
    return;
  }
  const std::wstring stamp = QDateTime::currentDateTime().toString(QStringLiteral("'CS_'yyyyMMdd_HHmmss")).toStdWString();
  const std::wstring folder = m_settings.strTempFolder.empty() ? GetAppTempFolder() : m_settings.strTempFolder;
  std::vector<std::wstring> saved;
  for (int i : SelectedWithCurrent(TRUE, nullptr)) {
    CCSBitmapWnd* pWnd = GetWindow(i);
    if (!pWnd) continue;
    const std::wstring path =
        (std::filesystem::path(folder) / (stamp + L"_" + std::to_wstring(i + 1) + L".bmp")).wstring();
    const std::wstring answer = SaveImageForHost(path, pWnd, L"CT_CROSS_SECTION", i + 1, pDoc->GetShowRulers());
    // Unlike in ExportRawImages, an image that could not be saved is left out and the run goes on.
    // The host is called even when the list ends up empty.
    if (!answer.empty()) saved.push_back(answer);
  }
  pHost->FireImagesSaved(saved, pDoc->m_szPatientID);
}

// ---- custom values ----

void CCrossSectionView::OnCustomThickness() {
  const CCrossSectionImageData* pData = GetCrossSectionImageData();
  double value = pData ? pData->GetThickness() : 0;
  if (pData && Doc() &&
      AskCustomNumber(this, *Doc(), kThicknessGallery,
                      {IDS_CUSTOM_THICKNESS, IDS_CUSTOMIZE_THICKNESS_MENU, IDS_THICKNESS_LABEL}, value))
    SetThickness(value);
}

void CCrossSectionView::OnCustomVisible() {
  const CCurveData* pCurve = GetCurve();
  if (!pCurve || !IsStrip() || !Doc()) return;
  double value = pCurve->m_iCrossSectionNum;
  // An odd count leaves equally many sections on both sides of the current one: with 5, two before
  // it and two after it.
  if (AskCustomNumber(this, *Doc(), kVisibleGallery,
                      {IDS_CUSTOM_VISIBLE, IDS_CUSTOM_VISIBLE_MENU, IDS_VISIBLE_LABEL, 0, 1, L"", ODD_NUMBERS_ONLY},
                      value))
    SetVisibleCount(value, TRUE);
}

void CCrossSectionView::OnThicknessGallery() {
  double value = 0;
  if (Doc() && ClickedMenuValue(*Doc(), kThicknessGallery, value)) SetThickness(value);
}

void CCrossSectionView::OnVisibleGallery() {
  double value = 0;
  if (Doc() && ClickedMenuValue(*Doc(), kVisibleGallery, value)) SetVisibleCount(value, FALSE);
}

// TRUE means that the identifier belongs to one of the rules here, even if its state was left
// alone; with FALSE, pCmdUI has not been touched.
BOOL CCrossSectionView::OnUpdateCommand(UINT nID, CCmdUI* pCmdUI) {
  CSellanDoc* pDoc = Doc();
  const CCurveData* pCurve = GetCurve();
  const BOOL bRendering = pDoc ? pDoc->isRenderingCrossSections : FALSE;
  const bool bPivot = m_pairXSecPivot.second >= 0;
  switch (nID) {
    case kThicknessGallery:
      if (const CCrossSectionImageData* pData = GetCrossSectionImageData(); pData && pDoc)
        SelectMenuGalleryValue(*pDoc, pCmdUI, pData->GetThickness());
      else
        pCmdUI->Enable(FALSE);
      return TRUE;
    case kVisibleGallery:
      if (!pCurve || !pDoc)
        pCmdUI->Enable(FALSE);
      else if (IsStrip())
        SelectMenuGalleryValue(*pDoc, pCmdUI, pCurve->m_iCrossSectionNum);
      else
        pCmdUI->Enable(TRUE);
      return TRUE;
    case ID_COPY_SELECTED:
      pCmdUI->Enable(!bRendering && bPivot && !m_vImage.empty());
      return TRUE;
    case 32890:
    case 32891:
    case 33233:
    case 33234:
      // This rule can only disable. When it does not apply, or image creation is off, the state
      // set before the call stands.
      if (m_bEnableImageCreation && (bRendering || !bPivot || m_vImage.empty())) pCmdUI->Enable(FALSE);
      return TRUE;
    case ID_FLIP_HORIZONTALLY:
      pCmdUI->Enable(pCurve && pCurve->m_bCalculated && !bRendering);
      return TRUE;
    default:
      break;
  }
  if (nID >= ID_RULER_NONE && nID <= ID_RULER_TOP_RIGHT) {
    // The ruler identifiers are consecutive, so the distance from ID_RULER_NONE is the stored
    // position: 33337 gives 0 and 33341 gives 4.
    const CCrossSectionImageData* pData = GetCrossSectionImageData();
    pCmdUI->Enable(!m_vImage.empty());
    pCmdUI->SetCheck(pData && pData->GetRulerPosition() == static_cast<int>(nID - ID_RULER_NONE) ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}
