/*
 * Keeps the reconstruction pages, the zoom switch and the Run button in step with the document,
 * which holds both records and the current mode. The view stores neither: it asks the document
 * again each time and hands the pages a pointer to the record. Document changes arrive in OnUpdate
 * as hint bits; clicks and the pages' FOV message arrive in WindowProc. OnCreate must come before
 * OnInitialUpdate, which builds the tabs and leaves the controls disabled until a volume hint
 * enables them.
 */
#include "viewer/recon/widgets/ZRKDView.h"

#include <QWidget>
#include <algorithm>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"

IMPLEMENT_DYNCREATE(CZRKDView, CBaseFormView)

namespace {

constexpr UINT IDC_ZOOM_RECONSTRUCTION = 1234, IDC_RUN = 1235, IDC_MEMORY_WARNING = 1382, IDC_TAB = 1367;
constexpr UINT ID_RECONSTRUCT_VOLUME = 33256;
// Bits of one hint value: kHintVolume says that a volume changed, and kHintSet or kHintRemove
// beside it says how.
constexpr LPARAM kHintUpdateFov = 0x400000, kHintVolume = 0x10000000, kHintSet = 0x4000, kHintRemove = 0x8000000,
                 kHintUpdateControls = 0x8000;

const plat::ui::NeutralTexts kTexts{{159, L"Basic"}, {175, L"Detailed"}, {467, L"Service"}, {468, L"R && D"}};

using plat::ui::Text;

BOOL ZoomFeature() { return (GetEnabledFeatures() & FEATURE_ZOOM_RECONSTRUCTION) ? TRUE : FALSE; }

// Whether the scan covered a full turn, by its scan-range text.
BOOL IsFullRotation(const std::wstring& strScanRange) {
  std::wstring upper = strScanRange;
  // Only ASCII letters are raised, so "2pi" becomes "2PI" and matches. The comparison is exact:
  // "2.000PI" or a text with a blank in it counts as no full turn.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - 32 : c; });
  for (const wchar_t* full : {L"2PI", L"2.PI", L"2.0PI", L"2.00PI"})
    if (upper == full) return TRUE;
  return FALSE;
}

}  // namespace

void RegisterReconstructionViews() { static const CClassInit view(RUNTIME_CLASS(CZRKDView)); }

CZRKDView::CZRKDView() : CBaseFormView(IDD) {
  // This panel's background is always erased the default way.
  m_bmpBackground = QImage();
}

// Null both without a document and for a document of another class, so callers test the result.
CSellanDoc* CZRKDView::Doc() const { return dynamic_cast<CSellanDoc*>(GetDocument()); }

// Without a document the mode is the normal one.
BOOL CZRKDView::IsZoomMode() const {
  const CSellanDoc* pDoc = Doc();
  return pDoc && pDoc->IsZRKDToolEnabled();
}

CZRKDData* CZRKDView::CurrentData() const {
  CSellanDoc* pDoc = Doc();
  return pDoc ? &pDoc->GetZRKDData(IsZoomMode()) : nullptr;
}

int CZRKDView::OnCreate() {
  if (CBaseFormView::OnCreate() == -1) return -1;
  m_chkZoomReconstruction.Create(L"Zoom Reconstruction", BS_AUTOCHECKBOX, MapDialogRect(7, 5, 85, 10), this,
                                 IDC_ZOOM_RECONSTRUCTION);
  m_btnRun.Create(L"Run...", BS_PUSHBUTTON, MapDialogRect(111, 3, 55, 14), this, IDC_RUN);
  m_lblMemoryWarning.Create(L"*Maximum memory exceeded", SS_LEFT, MapDialogRect(7, 18, 150, 8), this,
                            IDC_MEMORY_WARNING);
  m_lblMemoryWarning.ShowWindow(SW_HIDE);
  return 0;
}

void CZRKDView::OnInitialUpdate() {
  CBaseFormView::OnInitialUpdate();
  // Windows are created only once, while the tab items are deleted and inserted again, so a
  // repeated call does not double them.
  if (!m_wndTabControl.GetWidget()) {
    m_wndTabControl.Create(this, MapDialogRect(7, 30, 159, 143), IDC_TAB);
    m_wndTabControl.SetNotifyHandler([](int) -> LRESULT { return 0; });
  }
  m_wndTabControl.SetAppearance(1);
  SetTabReconstructionData(CurrentData(), IsZoomMode());
  // All four pages get windows, even those whose tab is not inserted below, because
  // SetTabReconstructionData fills all four.
  for (CZRKDReconstructionTab* pPage : std::initializer_list<CZRKDReconstructionTab*>{&m_tabBasic, &m_tabDetailed, &m_tabService, &m_tabRND})
    if (!pPage->GetWidget()) pPage->CreatePage(&m_wndTabControl);
  m_wndTabControl.DeleteAllItems();
  m_wndTabControl.InsertItem(0, Text(159), &m_tabBasic);
  m_wndTabControl.InsertItem(1, Text(175), &m_tabDetailed);
  // The running index leaves no gap: the last page gets 3 when the service page is shown and 2
  // when it is not.
  int nItem = 2;
  if (CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings").ReadBool(L"bShowServiceReconstructionTab", false))
    m_wndTabControl.InsertItem(nItem++, Text(467), &m_tabService);
  if (CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug").ReadBool(L"bShowRNDReconstructionTab", false))
    m_wndTabControl.InsertItem(nItem++, Text(468), &m_tabRND);
  m_wndTabControl.SetCurSel(0);
  m_chkZoomReconstruction.SetCheck(BST_UNCHECKED);
  EnableControls(FALSE);
}

void CZRKDView::OnSize(UINT nType, int cx, int cy) {
  CBaseFormView::OnSize(nType, cx, cy);
  // A size change can come before OnInitialUpdate has created the tab control.
  if (!m_wndTabControl.GetWidget()) return;
  // The template's margins: 7 units left and right, 30 above, 4 below.
  const CRect place = MapDialogRect(7, 30, 159, 143);
  const CRect margin = MapDialogRect(0, 0, 7, 4);
  // At least one pixel is kept in each direction. With place.left 10, a margin of 10 and cx 15,
  // the right edge would be 5 and becomes 11.
  m_wndTabControl.MoveWindow(CRect(place.left, place.top, std::max<int>(place.left + 1, cx - margin.Width()),
                                   std::max<int>(place.top + 1, cy - margin.Height())));
}

void CZRKDView::EnableControls(BOOL bEnable) {
  CBaseFormView::EnableControls(bEnable);
  // The tab strip always stays usable; the pages keep what the blanket call gave them.
  QWidget* pTab = m_wndTabControl.GetWidget();
  if (!pTab) return;
  pTab->setEnabled(true);
  // Enabling the tab control does not bring back children that were disabled one by one, so each
  // needs its own call. The search also returns the controls inside the pages, hence the climb
  // through the parents to leave those alone.
  for (QWidget* pChild : pTab->findChildren<QWidget*>()) {
    bool bInPage = false;
    for (QWidget* p = pChild; p && p != pTab && !bInPage; p = p->parentWidget()) {
      const CWnd* pWnd = CWnd::FromWidget(p);
      bInPage = pWnd && dynamic_cast<const CZRKDReconstructionTab*>(pWnd);
    }
    if (!bInPage) pChild->setEnabled(true);
  }
}

void CZRKDView::SetTabReconstructionData(CZRKDData* data, BOOL bZoomMode) {
  CSmartLog_ log(m_iLogChannel, L"CZRKDView::SetTabReconstructionData, bZoomMode = %d", bZoomMode);
  m_tabBasic.SetReconstructionData(data, bZoomMode, ZoomFeature());
  m_tabDetailed.SetReconstructionData(data);
  m_tabService.SetReconstructionData(data);
  m_tabRND.SetReconstructionData(data);
  const CSellanDoc* pDoc = Doc();
  m_tabDetailed.SetFullRotation(pDoc ? IsFullRotation(pDoc->m_ancillaryData.GetScanRangeText()) : FALSE);
}

void CZRKDView::UpdateRunButton() {
  CZRKDData* pData = CurrentData();
  const BOOL bSufficient = pData && pData->IsMemorySufficient(IsZoomMode());
  m_btnRun.EnableWindow(bSufficient);
  m_lblMemoryWarning.ShowWindow(bSufficient ? SW_HIDE : SW_SHOW);
}

void CZRKDView::OnUpdate(CView* pSender, LPARAM lHint, CObject*) {
  CSmartLog_ log(m_iLogChannel, L"CZRKDView::OnUpdate()");
  CSellanDoc* pDoc = Doc();
  // A plain update of all views, without sender or hint, only repaints.
  if (!pSender && lHint == 0) {
    InvalidateAll(TRUE);
    return;
  }
  if (pSender == this) return;
  // Tested first and ends the update, so other bits in the same hint are then ignored. The page
  // must have its window to receive the message.
  if ((lHint & kHintUpdateFov) && m_tabBasic.GetWidget()) {
    m_tabBasic.PostMessage(WMU_UPDATE_FOV, 0, 0);
    UpdateRunButton();
    return;
  }
  if (lHint & kHintVolume) {
    if (!pDoc) return;
    if (lHint & kHintSet) {
      const bool bPresent = !pDoc->GetZRKDData(FALSE).m_strCtFolderPath.empty() &&
                            !pDoc->GetZRKDData(TRUE).m_strCtFolderPath.empty();
      if (bPresent) {
        // Enabling comes first because it is a blanket call: the pages and UpdateRunButton
        // afterwards switch off what the record or the memory does not permit.
        EnableControls(TRUE);
        const BOOL bMode = IsZoomMode();
        SetTabReconstructionData(&pDoc->GetZRKDData(bMode), bMode);
        m_chkZoomReconstruction.SetCheck(bMode ? BST_CHECKED : BST_UNCHECKED);
        m_chkZoomReconstruction.ShowWindow(ZoomFeature() ? SW_SHOW : SW_HIDE);
        UpdateRunButton();
      } else {
        m_chkZoomReconstruction.SetCheck(BST_UNCHECKED);
        m_lblMemoryWarning.ShowWindow(SW_HIDE);
        EnableControls(FALSE);
      }
    } else if (lHint & kHintRemove) {
      m_lblMemoryWarning.ShowWindow(SW_HIDE);
      // Here the mode comes from the checkbox, not from the document. Disabling comes last, since
      // filling the pages can enable single controls again.
      const BOOL bMode = m_chkZoomReconstruction.GetCheck() == BST_CHECKED ? TRUE : FALSE;
      SetTabReconstructionData(&pDoc->GetZRKDData(bMode), bMode);
      EnableControls(FALSE);
    }
    return;
  }
  if (lHint & kHintUpdateControls) {
    // This acts on the whole view window, not on the single controls, so their own states survive
    // a busy period.
    const bool bReady = pDoc && !pDoc->m_bBusy && !pDoc->IsBusyEventSet();
    EnableWindow(bReady ? TRUE : FALSE);
  }
}

void CZRKDView::OnZoomReconstruction() {
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  pDoc->EnableZRKDTool(m_chkZoomReconstruction.GetCheck() == BST_CHECKED ? TRUE : FALSE);
  // The mode is read back from the document, so the pages follow what it accepted, not the
  // checkbox.
  const BOOL bMode = IsZoomMode();
  CZRKDData& data = pDoc->GetZRKDData(bMode);
  SetTabReconstructionData(&data, bMode);
  const BOOL bSufficient = data.IsMemorySufficient(bMode);
  m_btnRun.EnableWindow(bSufficient);
  m_lblMemoryWarning.ShowWindow(bSufficient ? SW_HIDE : SW_SHOW);
  pDoc->UpdateAllViews(static_cast<plat::ui::IDocumentView*>(this), kHintUpdateFov, nullptr);
}

void CZRKDView::OnRun() {
  CWnd* pMain = AfxGetMainWnd();
  // The click is dropped while the main window is disabled, as it is under a modal dialog.
  // SendMessage returns only after the command has been handled.
  if (pMain && pMain->IsWindowEnabled()) pMain->SendMessage(WM_COMMAND, ID_RECONSTRUCT_VOLUME, 0);
}

// Handles a FOV change made on a page: the other views hear of it with this view as sender, and
// the memory is checked again for the new size.
LRESULT CZRKDView::OnUpdateFOV(WPARAM, LPARAM) {
  if (CSellanDoc* pDoc = Doc()) pDoc->UpdateAllViews(static_cast<plat::ui::IDocumentView*>(this), kHintUpdateFov, nullptr);
  UpdateRunButton();
  return 1;
}

LRESULT CZRKDView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE_FOV) return OnUpdateFOV(wParam, lParam);
  // The high word holds the notification and the low word the control; BN_CLICKED is 0, so a click
  // on Run arrives as plain 1235.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDC_ZOOM_RECONSTRUCTION) {
      OnZoomReconstruction();
      return 0;
    }
    if (LOWORD(wParam) == IDC_RUN) {
      OnRun();
      return 0;
    }
  }
  return CBaseFormView::WindowProc(message, wParam, lParam);
}
