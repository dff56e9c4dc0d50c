// CMainTabView: the view of the main viewer's document template. A tab control (id 185) fills the
// client area with one page per layout: 0 XYZ ("CXYZView"), 1 SLNR ("CSellanFrame"), 2 Dual-SLNR
// ("CTMJFrame"), 3 Airway ("CAirwayFrame"), made by class name through the page factory. A page that
// cannot be made (no object, an exception, no window) gets no tab and the later pages take the next
// indexes, but layout numbers stay bound to the pages: GetCurrentLayout is the layout of the
// selected page, ShowLayout selects the tab of the layout's page (nothing when it is missing), and
// the tab rules of a layout apply to its page. The SLNR and airway pages are reached through their
// interfaces (MainTabPages.h). Page views show the view's document; they have their initial update
// with the view's.
// - Selecting a tab (click, ShowLayout, the Tab commands) makes "XYZImageFilters" current, moves
//   the airway attitudes, rebuilds the snapshot gallery, sets the tool mode and updates the views
//   with the layout's hint (OnTabSelChange). Selecting the selected tab only makes the filter set
//   current again.
// - WMU_PROGRESS: low word the action (1 begin with lParam the maximum, 2 step, 4 end, 8 position,
//   32 task-bar state), high word the progress mode (1 movie, 2 airway, else volume load). Between
//   begin and end a progress bar 30 pixels high lies centred over the current page, the page is
//   hidden, the tab control disabled and the Tab commands too; an end shows the tabs the feature
//   set allows. Until the first end all four tabs are invisible.
// - The document is reached through IMainTabDocument; a document without it leaves those steps out.
//   The main window is the view's top-level ancestor: it is sent command 33184 before an airway
//   drawing, and gives its command bars to the document's custom menus (ICommandBarsFrame).
// - The task-bar manager only records; there is no task-bar button here.
// User-interface thread only.
#pragma once
#include <QFont>
#include <array>
#include <memory>
#include <vector>

#include "platform/ui/widgets/View.h"
#include "platform/uikit/ImageList.h"
#include "platform/uikit/TabControl.h"
#include "viewer/shell/MainTabDocument.h"
#include "viewer/shell/MainTabPages.h"
#include "viewer/shell/ProgressCtrlX.h"
#include "viewer/shell/TaskbarManager.h"

class CMainTabView : public CView, public IMainTabLayouts {
  DECLARE_DYNCREATE(CMainTabView)

 public:
  enum : int { LAYOUT_XYZ = 0, LAYOUT_SLNR = 1, LAYOUT_TMJ = 2, LAYOUT_AIRWAY = 3, LAYOUT_NONE = 4 };
  enum : UINT {
    IDC_LAYOUT_TABS = 185,
    IDC_PROGRESS_BAR = 1024,
    ID_DRAW_AIRWAY = 526,
    ID_DRAW_SPLINE = 32783,
    ID_DECOUPLE_SLICES = 33184,
    ID_PARTIAL_SLICE = 33251,
    ID_PARTIAL_SLICE_ZOOM_OUT = 33253,
    ID_GALLERY_SNAPSHOT = 33655,
    ID_SNAPSHOT_DATABASE = 33660,
    ID_SNAPSHOT_DICOM = 33661,
    ID_SNAPSHOT_PRINT = 33662,
    ID_VIEW_TAB_XYZ = 33727,
    ID_VIEW_TAB_SLNR = 33728,
    ID_VIEW_TAB_DUAL_SLNR = 33729,
  };
  enum : WPARAM {
    PROGRESS_BEGIN = 1,
    PROGRESS_STEP = 2,
    PROGRESS_END = 4,
    PROGRESS_POSITION = 8,
    PROGRESS_TASKBAR_STATE = 32,
  };

  CMainTabView();
  ~CMainTabView() override;

  // The selected tab's index, LAYOUT_NONE when none is selected.
  int GetCurrentLayout() const override;
  // Selects tab 0 to 3 (any other number: nothing) and makes "XYZImageFilters" current.
  void ShowLayout(int nLayout) override;
  void LeaveAirwayLayout() override;
  void ShowAirwayResultLayout() override;
  void ResetAirwayLayout() override;
  QImage GetAirwayViewHBITMAP() const override;  // null without airway page
  CWnd* GetCurrentPageWindow() const;   // null when no tab is selected
  BOOL IsSLNRViewHidden(int nView) const;  // TRUE without SLNR page

  CXTPTabControl& GetTabControl() { return m_wndTabControl; }
  CProgressCtrlX* GetProgressBar() const { return m_pProgressBar.get(); }
  const CXTPTaskbarManager& GetTaskbarManager() const { return m_taskbarManager; }
  CWnd* GetSellanFrameWindow() const { return m_pSellanFrameWnd; }
  CWnd* GetAirwayFrameWindow() const { return m_pAirwayFrameWnd; }
  CWnd* GetTMJFrameWindow() const { return m_pTMJFrame; }

  // The factory of the pages of views created from now on; null restores the default
  // (CViewClassFactory). The factory outlives those creations.
  static void SetPageFactory(IViewFactory* pFactory);

  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC* pDC) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnQueryIsPartialSlice(WPARAM wParam, LPARAM lParam);

 protected:
  // Makes the progress bar's window; the default creates it as a child of this view.
  virtual BOOL CreateProgressBar(CProgressCtrlX& bar, const CRect& rect);

 private:
  LRESULT OnTabSelChange();
  void OnPartialSlice();
  void OnPartialSliceZoomOut();
  void OnViewTabXYZ() { OnViewTab(ID_VIEW_TAB_XYZ); }
  void OnViewTabSLNR() { OnViewTab(ID_VIEW_TAB_SLNR); }
  void OnViewTabDualSLNR() { OnViewTab(ID_VIEW_TAB_DUAL_SLNR); }
  void OnViewTab(UINT nID);
  void OnUpdateViewTab(CCmdUI* pCmdUI);
  void OnDrawAirway();
  void OnDrawSpline();
  // Selects the item; with a progress bar shown, the new page stays hidden.
  void SelectTab(CXTPTabManagerItem* pItem);
  // The layout of a page window (LAYOUT_NONE for none) and the tab item of a layout (null).
  int LayoutOfPage(const CWnd* pPage) const;
  CXTPTabManagerItem* FindItemOfLayout(int nLayout) const;
  CWnd* GetTopLevelWindow() const;  // the main window; null without parent
  void RebuildSnapshotGallery(int nLayout);
  void SetTextFormatForProgressBar(int iProgressMode);
  void DestroyProgressBar();
  void PlaceProgressBar();
  IMainTabDocument* GetTabDocument() const;
  ISellanFramePage* GetSellanFrame() const;
  IAirwayFramePage* GetAirwayFrame() const;

  CWnd* m_pSellanFrameWnd = nullptr;
  CWnd* m_pTMJFrame = nullptr;
  CWnd* m_pAirwayFrameWnd = nullptr;
  CXTPTaskbarManager m_taskbarManager;
  CXTPTabControl m_wndTabControl;
  std::unique_ptr<CProgressCtrlX> m_pProgressBar;
  QFont m_font;
  CImageList m_imageList;
  std::vector<std::unique_ptr<CWnd>> m_pages;  // the page windows, owned
  std::array<CWnd*, 4> m_pPageOfLayout{};     // by layout number; null when its page failed
  bool m_bProgressShown = false;               // from a begin to the next end
  bool m_bProgressHidesPage = false;           // the bar stands alone, the page hidden under it
  int m_nProgressMax = 0;
};
