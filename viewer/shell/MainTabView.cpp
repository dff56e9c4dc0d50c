/*
 * Builds the layout pages, keeps tabs, layouts and document state in step, and runs a progress bar
 * over the tab control. OnCreate records the pages in m_pPageOfLayout, and later lookups go
 * through that array instead of through tab positions. A tab change, by click or by command, ends
 * in OnTabSelChange, which adjusts attitudes, gallery and tool mode before it updates the views.
 * OnProgress handles the span from begin to end; while m_pProgressBar is set, SelectTab can hide
 * the new page and the tab commands are disabled. The document and page interfaces are found by
 * cast at the time of use.
 */
#include "viewer/shell/MainTabView.h"

#include <QApplication>
#include <QPalette>
#include <algorithm>
#include <array>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/MessageMap.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/shell/FeatureSet.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNCREATE(CMainTabView, CView)

namespace {

const plat::ui::NeutralTexts kMainTabTexts{
    {186, L"Sellan"},
    {187, L"XYZ"},
    {223, L"Volume Loaded: %d%%"},
    {333, L"Ravo Movie Created: %d%%"},
    {549, L"Drawing Airway: %d%%"},
    {550, L"Airway has been locked. Please unlock and try again."},
    {573, L"Dual-SLNR"},
    {61446, L"Airway"},
};

struct MainTabLayout {
  const char* pageClass;
  UINT caption;
  int image;
};
// By layout number.
constexpr std::array<MainTabLayout, 4> kMainTabLayouts{{
    {"CXYZView", 187, 2},
    {"CSellanFrame", 186, 1},
    {"CTMJFrame", 573, 0},
    {"CAirwayFrame", 61446, 3},
}};

constexpr UINT IDB_LAYOUT_TABS = 438;
constexpr UINT IDI_SNAPSHOT = 405;
constexpr UINT IDI_TASKBAR_ERROR = 429;
constexpr UINT IDI_TASKBAR_PAUSED = 417;
constexpr UINT IDS_PROGRESS_MOVIE = 333;
constexpr UINT IDS_PROGRESS_AIRWAY = 549;
constexpr UINT IDS_PROGRESS_VOLUME = 223;
constexpr UINT IDS_AIRWAY_LOCKED = 550;
constexpr int kSplineNotifyCode = 196;
constexpr int kProgressBarHeight = 30;
constexpr int kProgressModeMovie = 1, kProgressModeAirway = 2;
constexpr LPARAM kHintXyz = 0x800080F8;
constexpr LPARAM kHintLayout = 0x80008000;
constexpr LPARAM kHintAirwayCopied = 0x800080F0;
// Added to the airway hint while the results layout is showing: 0x80008000 becomes 0x80008088, and
// 0x800080F0 becomes 0x80008178.
constexpr LPARAM kHintAirwayResults = 0x88;

// Borrowed, not owned, and shared by all views. OnCreate reads it once, so a change leaves views
// that already exist as they are.
IViewFactory* g_pPageFactory = nullptr;

std::wstring MainTabString(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

// COLORREF keeps red in the low byte and blue in the third: red 255, green 128, blue 0 gives
// 0x000080FF.
COLORREF MainTabColorRef(const QColor& c) {
  return static_cast<COLORREF>(c.red()) | (static_cast<COLORREF>(c.green()) << 8) |
         (static_cast<COLORREF>(c.blue()) << 16);
}

}  // namespace

CMainTabView::CMainTabView() {
  // The caption font with a height of 20 pixels.
  m_font = QApplication::font("QMdiSubWindowTitleBar");
  m_font.setPixelSize(20);
}

CMainTabView::~CMainTabView() { DestroyProgressBar(); }

void CMainTabView::SetPageFactory(IViewFactory* pFactory) { g_pPageFactory = pFactory; }

IMainTabDocument* CMainTabView::GetTabDocument() const {
  return dynamic_cast<IMainTabDocument*>(GetDocument());
}

ISellanFramePage* CMainTabView::GetSellanFrame() const {
  return dynamic_cast<ISellanFramePage*>(m_pSellanFrameWnd);
}

IAirwayFramePage* CMainTabView::GetAirwayFrame() const {
  return dynamic_cast<IAirwayFramePage*>(m_pAirwayFrameWnd);
}

int CMainTabView::OnCreate() {
  if (CView::OnCreate() == -1) return -1;
  if (!m_wndTabControl.Create(this, RECT{}, IDC_LAYOUT_TABS)) return -1;
  // Must be in place before the pages are inserted, because the first inserted tab selects itself
  // and that selection has to reach OnTabSelChange.
  m_wndTabControl.SetNotifyHandler([this](int nCode) -> LRESULT {
    return nCode == TCN_SELCHANGE ? OnTabSelChange() : 0;
  });

  if (IsThemeLoaded()) {
    m_wndTabControl.SetAppearance(1);
    // Image order: TMJ, SLNR, XYZ, Airway.
    if (LoadIconImageList(m_imageList,
                          {L"Voxa_TMJView", L"Voxa_GUILayoutSLNR", L"Voxa_GUILayoutXYZ", L"Voxa_GUILayoutAirway"}, 16,
                          4))
      m_wndTabControl.SetImageList(m_imageList);
  } else {
    m_wndTabControl.SetAppearance(3);
    if (LoadBitmapImageList(m_imageList, IDB_LAYOUT_TABS, 16, 0xFF00FF, 4, 1)) m_wndTabControl.SetImageList(m_imageList);
  }

  CViewClassFactory defaultFactory;
  IViewFactory* pFactory = g_pPageFactory ? g_pPageFactory : &defaultFactory;
  for (int nLayout = 0; nLayout < static_cast<int>(kMainTabLayouts.size()); ++nLayout) {
    const MainTabLayout& layout = kMainTabLayouts[static_cast<size_t>(nLayout)];
    std::unique_ptr<CWnd> pPage;
    try {
      pPage.reset(pFactory->CreateView(layout.pageClass));
    } catch (...) {
      // A factory that throws is treated like one that returns null: this layout gets no tab and
      // the loop goes on with the next.
      pPage.reset();
    }
    if (!pPage) continue;
    auto* pView = dynamic_cast<CView*>(pPage.get());
    // Attached before Create so that the page already has its document while its window is made.
    // If Create fails, the page is taken off the document again before pPage deletes it; otherwise
    // the document would keep a dangling view.
    if (pView && GetDocument()) GetDocument()->AddView(pView);
    // Numbered by tab count, not by layout, so a missing page leaves no gap: without the SLNR
    // page, Dual-SLNR gets 0xE901.
    const UINT nID = 0xE900 + static_cast<UINT>(m_wndTabControl.GetItemCount());
    if (!pPage->Create(&m_wndTabControl, RECT{}, nID)) {
      if (pView && pView->GetDocument()) pView->GetDocument()->RemoveView(pView);
      continue;
    }
    // The raw pointer is taken before the move, which leaves pPage null. m_pages holds the
    // ownership from then on, and the other members just refer to the window.
    CWnd* pWnd = pPage.get();
    m_pages.push_back(std::move(pPage));
    // Recorded before InsertItem: the first insertion runs OnTabSelChange, which finds the layout
    // number through this array and the airway page through m_pAirwayFrameWnd.
    m_pPageOfLayout[static_cast<size_t>(nLayout)] = pWnd;
    if (nLayout == LAYOUT_SLNR) m_pSellanFrameWnd = pWnd;
    if (nLayout == LAYOUT_TMJ) m_pTMJFrame = pWnd;
    if (nLayout == LAYOUT_AIRWAY) m_pAirwayFrameWnd = pWnd;
    // The first item selects itself, which runs the selection processing once.
    CXTPTabManagerItem* pItem =
        m_wndTabControl.InsertItem(m_wndTabControl.GetItemCount(), MainTabString(layout.caption), pWnd, layout.image);
    pItem->SetVisible(FALSE);
  }

  // The airway tab stays disabled until a PROGRESS_END finds an airway analysis in the document.
  if (CXTPTabManagerItem* pAirway = FindItemOfLayout(LAYOUT_AIRWAY)) pAirway->SetEnabled(FALSE);
  if (IAirwayFramePage* pAirwayFrame = GetAirwayFrame()) pAirwayFrame->SetPaneLayout(1);
  return 0;
}

void CMainTabView::OnDestroy() {
  DestroyProgressBar();
  CView::OnDestroy();
}

void CMainTabView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  // The pages have their initial update too; those made before the document was attached join it.
  for (const auto& pPage : m_pages) {
    auto* pView = dynamic_cast<CView*>(pPage.get());
    if (!pView) continue;
    if (!pView->GetDocument() && GetDocument()) GetDocument()->AddView(pView);
    pView->OnInitialUpdate();
  }
  IMainTabDocument* pDoc = GetTabDocument();
  // The main window can be missing (a view without parent) or lack the command bar interface; the
  // cast then gives null and the custom menus are left out.
  if (auto* pFrame = dynamic_cast<ICommandBarsFrame*>(GetTopLevelWindow()); pDoc && pFrame && pFrame->GetCommandBars())
    pDoc->InitCustomMenus(pFrame->GetCommandBars());
}

void CMainTabView::OnDraw(CDC*) {
  // The tab control covers the view.
}

void CMainTabView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  if (m_wndTabControl.GetWidget()) m_wndTabControl.MoveWindow(RECT{0, 0, cx, cy});
  if (m_pProgressBar && m_pProgressBar->GetWidget()) {
    // Read after the tab control has been moved, so the page rectangle already has the new size.
    // The vertical centre comes from the view height: cy 630 puts the bar at 300 to 330.
    const CRect page = m_wndTabControl.GetPageRect();
    const int width = std::min(cx, page.Width());
    const int top = (cy - kProgressBarHeight) / 2;
    m_pProgressBar->MoveWindow(RECT{page.left, top, page.left + width, top + kProgressBarHeight});
  }
}

CWnd* CMainTabView::GetTopLevelWindow() const {
  // Climbs the parent chain to its end. The const_cast is needed because the result is a non-const
  // window even though the search starts from this const view.
  CWnd* pWnd = const_cast<CMainTabView*>(this);
  while (CWnd* pParent = pWnd->GetParent()) pWnd = pParent;
  return pWnd == this ? nullptr : pWnd;
}

int CMainTabView::LayoutOfPage(const CWnd* pPage) const {
  // The test on pPage matters: layouts whose page failed hold null here, and a null argument would
  // otherwise match the first of them.
  for (size_t i = 0; i < m_pPageOfLayout.size(); ++i)
    if (pPage && m_pPageOfLayout[i] == pPage) return static_cast<int>(i);
  return LAYOUT_NONE;
}

CXTPTabManagerItem* CMainTabView::FindItemOfLayout(int nLayout) const {
  // Also turns away LAYOUT_NONE, which is 4 and so one past the end of the array.
  if (nLayout < 0 || nLayout >= static_cast<int>(m_pPageOfLayout.size())) return nullptr;
  const CWnd* pPage = m_pPageOfLayout[static_cast<size_t>(nLayout)];
  // Matches on the page window because tab positions shift when a page is missing: without SLNR,
  // layout 2 sits at tab 1.
  for (int i = 0; pPage && i < m_wndTabControl.GetItemCount(); ++i)
    if (CXTPTabManagerItem* pItem = m_wndTabControl.GetItem(i); pItem->GetHandle() == pPage) return pItem;
  return nullptr;
}

int CMainTabView::GetCurrentLayout() const {
  const CXTPTabManagerItem* pItem = m_wndTabControl.GetSelectedItem();
  return pItem ? LayoutOfPage(pItem->GetHandle()) : LAYOUT_NONE;
}

CWnd* CMainTabView::GetCurrentPageWindow() const {
  const CXTPTabManagerItem* pItem = m_wndTabControl.GetSelectedItem();
  return pItem ? pItem->GetHandle() : nullptr;
}

BOOL CMainTabView::IsSLNRViewHidden(int nView) const {
  const ISellanFramePage* pFrame = GetSellanFrame();
  return pFrame ? pFrame->IsViewHidden(nView) : TRUE;
}

QImage CMainTabView::GetAirwayViewHBITMAP() const {
  const IAirwayFramePage* pFrame = GetAirwayFrame();
  return pFrame ? pFrame->GetAirwayViewHBITMAP() : QImage();
}

// Without a progress bar this is a plain selection. With one, painting is switched off around the
// change, so the new page does not flash up between being shown by the tab control and being
// hidden here. Movie and airway jobs leave m_bProgressHidesPage false, and the new page then stays
// visible.
void CMainTabView::SelectTab(CXTPTabManagerItem* pItem) {
  if (!pItem) return;
  if (!m_pProgressBar) {
    m_wndTabControl.SetSelectedItem(pItem);
    return;
  }
  // The page of the new layout stays hidden under the progress bar.
  GetWidget()->setUpdatesEnabled(false);
  m_wndTabControl.SetSelectedItem(pItem);
  if (CWnd* pPage = GetCurrentPageWindow(); pPage && m_bProgressHidesPage) pPage->ShowWindow(SW_HIDE);
  GetWidget()->setUpdatesEnabled(true);
}

void CMainTabView::ShowLayout(int nLayout) {
  CXTPTabManagerItem* pItem = FindItemOfLayout(nLayout);
  if (!pItem) return;
  SelectTab(pItem);
  // OnTabSelChange sets the same filters on a real change; this call covers the case where the tab
  // was already selected.
  if (IMainTabDocument* pDoc = GetTabDocument()) pDoc->SetCurrentImageFilters(XYZ_IMAGE_FILTERS, true);
}

// Relies on the tab command ids being consecutive and in layout order: 33728 - 33727 = 1, the SLNR
// layout.
void CMainTabView::OnViewTab(UINT nID) { ShowLayout(static_cast<int>(nID - ID_VIEW_TAB_XYZ)); }

void CMainTabView::OnUpdateViewTab(CCmdUI* pCmdUI) { pCmdUI->Enable(!m_pProgressBar); }

LRESULT CMainTabView::OnTabSelChange() {
  const int nLayout = GetCurrentLayout();
  IMainTabDocument* pDoc = GetTabDocument();
  CView* pSettingsView = pDoc ? pDoc->GetApplicationSettingsView() : nullptr;
  // Read before anything below can change the tool, since ChangeToolMode may run for the airway
  // layout and the spline test further down needs the earlier mode.
  const int nToolBefore = pDoc ? pDoc->GetToolMode() : TOOL_MODE_NONE;

  LPARAM lHint = kHintLayout;
  if (pDoc) pDoc->SetCurrentImageFilters(XYZ_IMAGE_FILTERS, true);
  if (nLayout == LAYOUT_XYZ) {
    // Carries the airway attitudes back to the main views once per analysis state: while the
    // applied flag is set, returning to XYZ does not overwrite the main attitudes again.
    if (pDoc && pDoc->HasAirwayAnalysis() && !pDoc->IsAirwayAnalysisApplied()) {
      pDoc->SetAirwayAnalysisApplied(true);
      pDoc->CopyAttitude(ATTITUDE_AIRWAY_XYZ, ATTITUDE_MAIN);
      pDoc->CopyAttitude(ATTITUDE_AIRWAY_RAVO, ATTITUDE_RAVO);
    }
    lHint = kHintXyz;
  } else if (nLayout == LAYOUT_AIRWAY) {
    if (pDoc && pDoc->GetToolModeOption()) pDoc->ChangeToolMode(0);
    // The opposite direction: without an analysis the airway views start from the main attitudes.
    // With one, the airway attitudes are kept as they are.
    if (pDoc && !pDoc->HasAirwayAnalysis()) {
      pDoc->CopyAttitude(ATTITUDE_MAIN, ATTITUDE_AIRWAY_XYZ);
      pDoc->CopyAttitude(ATTITUDE_RAVO, ATTITUDE_AIRWAY_RAVO);
      lHint = kHintAirwayCopied;
    }
    if (const IAirwayFramePage* pFrame = GetAirwayFrame(); pFrame && pFrame->GetPaneLayout() == 2)
      lHint += kHintAirwayResults;
  }

  RebuildSnapshotGallery(nLayout);

  if (pDoc) {
    // The select tool returns in three cases: the spline tool was active and the new layout is XYZ
    // or Airway, a tool option is still set on entering Airway, or the airway tool is active
    // outside Airway. Spline with SLNR and airway with Airway pass untouched, which is what
    // OnDrawSpline and OnDrawAirway depend on.
    const bool bSelect = (nToolBefore == TOOL_MODE_MEASURE_SPLINE && (nLayout == LAYOUT_XYZ || nLayout == LAYOUT_AIRWAY)) ||
                         (nLayout == LAYOUT_AIRWAY && pDoc->GetToolModeOption()) ||
                         (pDoc->GetToolMode() == TOOL_MODE_AIRWAY && nLayout != LAYOUT_AIRWAY);
    if (bSelect) pDoc->SetToolMode(TOOL_MODE_SELECT, 0);
  }

  // The settings view is passed as the sender, which UpdateAllViews skips; it is told the layout
  // directly below. For Airway the sender is null, so the settings view is updated with the rest.
  if (CDocument* pDocument = GetDocument())
    pDocument->UpdateAllViews(nLayout == LAYOUT_AIRWAY ? nullptr : pSettingsView, lHint);
  if (auto* pLayoutView = dynamic_cast<ILayoutSettingsView*>(pSettingsView); pLayoutView && pSettingsView->GetWidget())
    pLayoutView->SetLayout(nLayout);
  return 0;
}

void CMainTabView::RebuildSnapshotGallery(int nLayout) {
  IMainTabDocument* pDoc = GetTabDocument();
  CXTPControlGalleryItems* pItems = pDoc ? pDoc->GetSnapshotGalleryItems() : nullptr;
  if (!pItems) return;
  pItems->RemoveAll();
  pItems->AddItem(ID_SNAPSHOT_DATABASE, GetCommandThemeIcon(L"Voxa_DBSnapShot", 32, IDI_SNAPSHOT));
  // In the airway layout the gallery offers the database snapshot alone.
  if (nLayout == LAYOUT_AIRWAY) return;
  pItems->AddItem(ID_SNAPSHOT_DICOM, GetCommandThemeIcon(L"Voxa_DicomSnapShot", 32, IDI_SNAPSHOT));
  pItems->AddItem(ID_SNAPSHOT_PRINT, GetCommandThemeIcon(L"Voxa_PrintSnapShot", 32, IDI_SNAPSHOT));
}

// Acts only while the results layout is showing; in the drawing layout it returns early, so a tool
// in use there is not replaced by the select tool.
void CMainTabView::LeaveAirwayLayout() {
  IAirwayFramePage* pFrame = GetAirwayFrame();
  if (!pFrame || pFrame->GetPaneLayout() != 2) return;
  if (IMainTabDocument* pDoc = GetTabDocument()) {
    pDoc->ResetAirway();
    pDoc->SetAirwayRedraw(true);
  }
  pFrame->SetPaneLayout(1);
  if (IMainTabDocument* pDoc = GetTabDocument()) pDoc->SetToolMode(TOOL_MODE_SELECT, 0);
}

// Switches the panes inside the airway page without selecting its tab, and clears the redraw flag
// that LeaveAirwayLayout sets.
void CMainTabView::ShowAirwayResultLayout() {
  IAirwayFramePage* pFrame = GetAirwayFrame();
  if (!pFrame) return;
  pFrame->SetPaneLayout(2);
  if (IMainTabDocument* pDoc = GetTabDocument()) pDoc->SetAirwayRedraw(false);
}

// Changes the panes alone. Unlike LeaveAirwayLayout it leaves the document's airway, redraw flag
// and tool mode untouched.
void CMainTabView::ResetAirwayLayout() {
  if (IAirwayFramePage* pFrame = GetAirwayFrame()) pFrame->SetPaneLayout(1);
}

LRESULT CMainTabView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  static const plat::ui::MessageMap<CMainTabView> map{
      {WMU_PROGRESS, &CMainTabView::OnProgress},
      {WMU_QUERY_IS_PARTIAL_SLICE, &CMainTabView::OnQueryIsPartialSlice},
  };
  if (LRESULT result = 0; map.Dispatch(*this, message, wParam, lParam, result)) return result;
  return CView::WindowProc(message, wParam, lParam);
}

BOOL CMainTabView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  static const plat::ui::CommandMap<CMainTabView> map{
      {ID_PARTIAL_SLICE, &CMainTabView::OnPartialSlice},
      {ID_PARTIAL_SLICE_ZOOM_OUT, &CMainTabView::OnPartialSliceZoomOut},
      {ID_VIEW_TAB_XYZ, &CMainTabView::OnViewTabXYZ, &CMainTabView::OnUpdateViewTab},
      {ID_VIEW_TAB_SLNR, &CMainTabView::OnViewTabSLNR, &CMainTabView::OnUpdateViewTab},
      {ID_VIEW_TAB_DUAL_SLNR, &CMainTabView::OnViewTabDualSLNR, &CMainTabView::OnUpdateViewTab},
      {ID_DRAW_AIRWAY, &CMainTabView::OnDrawAirway},
      {ID_DRAW_SPLINE, &CMainTabView::OnDrawSpline},
  };
  // The view's own commands come first, then the page shown, then the base class, so a page cannot
  // take over an id listed in the map above.
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  // The page shown takes the layout's own commands (the SLNR frame's pane toggles, for example).
  if (CWnd* pPage = GetCurrentPageWindow(); pPage && pPage->GetWidget() && pPage->OnCmdMsg(nID, nCode, pExtra))
    return TRUE;
  return CView::OnCmdMsg(nID, nCode, pExtra);
}

LRESULT CMainTabView::OnQueryIsPartialSlice(WPARAM, LPARAM) {
  CWnd* pPage = GetCurrentPageWindow();
  return pPage && pPage->GetWidget() ? pPage->SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0) : 0;
}

void CMainTabView::OnPartialSlice() {
  if (CWnd* pPage = GetCurrentPageWindow()) pPage->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, 0);
}

void CMainTabView::OnPartialSliceZoomOut() {
  if (CWnd* pPage = GetCurrentPageWindow()) pPage->SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 1);
}

// Starts, stops or restarts an airway drawing, depending on tool and panes. With the airway tool
// active it goes back to select; in the drawing layout it turns the airway tool on; in the results
// layout it first discards the existing markings. Apart from the early returns it ends by showing
// the airway tab.
void CMainTabView::OnDrawAirway() {
  IAirwayFramePage* pFrame = GetAirwayFrame();
  if (!pFrame) return;
  if (CWnd* pMain = GetTopLevelWindow()) pMain->OnCmdMsg(ID_DECOUPLE_SLICES, CN_COMMAND, nullptr);
  IMainTabDocument* pDoc = GetTabDocument();
  if (pDoc) {
    if (pDoc->GetToolMode() == TOOL_MODE_AIRWAY) {
      pDoc->SetToolMode(TOOL_MODE_SELECT, 0);
      pDoc->SetAirwayRedraw(true);
    } else if (pFrame->GetPaneLayout() == 1) {
      pDoc->SetToolMode(TOOL_MODE_AIRWAY, 0);
    }
  }
  if (pFrame->GetPaneLayout() == 2 && pDoc) {
    if (pDoc->IsAirwayMarkingLocked()) {
      AfxMessageBox(IDS_AIRWAY_LOCKED, MB_ICONERROR);
      return;
    }
    // If SaveModified returns false, the markings, panes and tool stay as they are, but the airway
    // tab is still shown at the end.
    if (pDoc->SaveModified()) {
      pDoc->RemoveAirwayMarkings();
      if (CDocument* pDocument = GetDocument()) pDocument->SetModifiedFlag(TRUE);
      // Asked again after the removal, so the reset is skipped if the results layout has already
      // been left by then.
      if (pFrame->GetPaneLayout() == 2) {
        pDoc->ResetAirway();
        pDoc->SetAirwayRedraw(true);
        pFrame->SetPaneLayout(1);
        pDoc->SetToolMode(TOOL_MODE_SELECT, 0);
      }
      // Has to come after the reset, which sets the select tool.
      pDoc->SetToolMode(TOOL_MODE_AIRWAY, 0);
    }
  }
  ShowLayout(LAYOUT_AIRWAY);
}

// From XYZ or Airway the spline is drawn in the SLNR layout; SLNR and Dual-SLNR keep their own.
// With no tab selected the target is LAYOUT_NONE, for which ShowLayout does nothing, though the
// tool is still set.
void CMainTabView::OnDrawSpline() {
  const int nLayout = GetCurrentLayout();
  IMainTabDocument* pDoc = GetTabDocument();
  int nTarget = nLayout;
  if (nLayout == LAYOUT_XYZ || nLayout == LAYOUT_AIRWAY) {
    if (pDoc) pDoc->NotifyAllSplines(kSplineNotifyCode);
    nTarget = LAYOUT_SLNR;
  }
  // OnTabSelChange then finds the spline tool together with the SLNR layout, a pair it leaves
  // alone, so the tool survives the switch.
  if (pDoc) pDoc->SetToolMode(TOOL_MODE_MEASURE_SPLINE, 0);
  ShowLayout(nTarget);
}

// The low word is compared as a whole, so actions cannot be combined: 0x00020001 is a begin in
// airway mode, while a low word of 3 falls through to the default. Returns 1, or 2 when the bar's
// window cannot be made.
LRESULT CMainTabView::OnProgress(WPARAM wParam, LPARAM lParam) {
  const WPARAM nAction = wParam & 0xFFFF;
  const int iProgressMode = static_cast<int>((wParam >> 16) & 0xFFFF);
  switch (nAction) {
    case PROGRESS_BEGIN: {
      // Set before the bar is created: even if that fails and 2 is returned, the page may be
      // hidden and the tabs disabled, and a PROGRESS_END must still undo both.
      m_bProgressShown = true;
      const CRect page = m_wndTabControl.GetPageRect();
      // The airway job runs on the layout the box was drawn in and the movie on the 3D view it
      // films: their panes stay in sight (disabled with the tab control) under the bar. A load
      // hides the page.
      m_bProgressHidesPage = iProgressMode != kProgressModeAirway && iProgressMode != kProgressModeMovie;
      if (CWnd* pPage = GetCurrentPageWindow(); pPage && m_bProgressHidesPage) pPage->ShowWindow(SW_HIDE);
      UpdateWindow();
      m_wndTabControl.EnableWindow(FALSE);
      // A second begin without an end replaces the bar. Begins do not nest, so a single end closes
      // them all.
      if (m_pProgressBar) {
        DestroyProgressBar();
        Invalidate();
      }
      // Page top 40 and height 600 give 40 + 570 / 2 = 325, so the bar spans 325 to 355.
      const int top = page.top + (page.Height() - kProgressBarHeight) / 2;
      const CRect rect(page.left, top, page.right, top + kProgressBarHeight);
      // Held locally until its window exists, because other methods take a non-null m_pProgressBar
      // to mean that a bar is showing.
      auto pBar = std::make_unique<CProgressCtrlX>();
      if (!CreateProgressBar(*pBar, rect)) {
        pBar->DestroyWindow();
        return 2;
      }
      m_pProgressBar = std::move(pBar);
      // Kept for PROGRESS_POSITION, which needs the maximum again for the task-bar value.
      m_nProgressMax = static_cast<int>(lParam);
      m_pProgressBar->SetRange32(0, m_nProgressMax);
      m_pProgressBar->SetPos(0);
      m_pProgressBar->SetStep(1);
      m_pProgressBar->SetFont(m_font);
      const QPalette palette = m_wndTabControl.GetWidget()->palette();
      m_pProgressBar->SetBkColor(MainTabColorRef(palette.color(QPalette::Window)));
      m_pProgressBar->SetLayoutColors(palette);
      // Must follow the move into m_pProgressBar, since it sets the format on the member.
      SetTextFormatForProgressBar(iProgressMode);
      m_pProgressBar->ShowWindow(SW_SHOW);
      m_taskbarManager.SetProgressState(TBPF_NORMAL);
      // Clamped because a negative maximum would turn into a huge value in the unsigned cast.
      m_taskbarManager.SetProgressValue(0, static_cast<std::uint64_t>(std::max(0, m_nProgressMax)));
      m_taskbarManager.SetOverlayIcon(0, L"");
      return 1;
    }
    case PROGRESS_STEP:
      // A step moves the bar but not the task-bar value; PROGRESS_POSITION sets both.
      if (m_pProgressBar) m_pProgressBar->StepIt();
      return 1;
    case PROGRESS_END: {
      // An end without a begin skips the restoring but still refreshes the tabs below, so it can
      // be sent just to apply the features and the document state.
      if (m_bProgressShown) {
        m_bProgressShown = false;
        m_bProgressHidesPage = false;
        m_wndTabControl.EnableWindow(TRUE);
        if (CWnd* pPage = GetCurrentPageWindow()) pPage->ShowWindow(SW_SHOW);
        DestroyProgressBar();
      }
      m_taskbarManager.SetOverlayIcon(0, L"");
      m_taskbarManager.SetProgressState(TBPF_NOPROGRESS);
      const DWORD dwFeatures = GetEnabledFeatures();
      IMainTabDocument* pDoc = GetTabDocument();
      if (CXTPTabManagerItem* pItem = FindItemOfLayout(LAYOUT_XYZ)) pItem->SetVisible(TRUE);
      for (int nLayout : {LAYOUT_SLNR, LAYOUT_TMJ})
        if (CXTPTabManagerItem* pItem = FindItemOfLayout(nLayout)) pItem->SetVisible((dwFeatures & FEATURE_CURVED_MPR) != 0);
      if (CXTPTabManagerItem* pItem = FindItemOfLayout(LAYOUT_AIRWAY)) {
        // Showing the airway tab takes the feature, a document and a ready volume; enabling it
        // takes an analysis as well.
        const bool bVisible = (dwFeatures & FEATURE_AIRWAY) != 0 && pDoc && pDoc->IsVolumeAirwayReady();
        pItem->SetVisible(bVisible);
        // bVisible is true only with a non-null pDoc, so the short-circuit guards the call.
        pItem->SetEnabled(bVisible && pDoc->HasAirwayAnalysis());
      }
      return 1;
    }
    case PROGRESS_POSITION:
      if (m_pProgressBar) m_pProgressBar->SetPos(static_cast<int>(lParam));
      // Also ends an error or paused state. The overlay icon set with that state stays until the
      // next begin or end clears it.
      m_taskbarManager.SetProgressState(TBPF_NORMAL);
      m_taskbarManager.SetProgressValue(static_cast<std::uint64_t>(lParam),
                                        static_cast<std::uint64_t>(std::max(0, m_nProgressMax)));
      return 1;
    case PROGRESS_TASKBAR_STATE:
      m_taskbarManager.SetProgressState(lParam ? TBPF_ERROR : TBPF_PAUSED);
      m_taskbarManager.SetOverlayIcon(lParam ? IDI_TASKBAR_ERROR : IDI_TASKBAR_PAUSED, L"");
      return 1;
    default:
      return 1;
  }
}

// Overridable so that a subclass can supply the window; returning FALSE makes the begin answer 2.
BOOL CMainTabView::CreateProgressBar(CProgressCtrlX& bar, const CRect& rect) {
  return bar.Create(this, rect, IDC_PROGRESS_BAR, false);
}

void CMainTabView::SetTextFormatForProgressBar(int iProgressMode) {
  CSmartLog_ log(0, L"9qTf| CMainTabView::SetTextFormatForProgressBar()");
  log.LogFormatLineW(L"9qTg| iProgressMode = %d", iProgressMode);
  const UINT nFormat = iProgressMode == 1 ? IDS_PROGRESS_MOVIE
                       : iProgressMode == 2 ? IDS_PROGRESS_AIRWAY
                                            : IDS_PROGRESS_VOLUME;
  if (m_pProgressBar) m_pProgressBar->SetTextFormat(MainTabString(nFormat));
}

// Can be called repeatedly: OnDestroy and the destructor both do, and the second call finds null.
void CMainTabView::DestroyProgressBar() {
  if (!m_pProgressBar) return;
  m_pProgressBar->DestroyWindow();
  m_pProgressBar.reset();
}
