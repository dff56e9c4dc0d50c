// CMainFrame: the exported-data viewer's main window with its menu, a measurement toolbar, a status
// bar whose panes 1 to 3 show the X, Y and Z coordinates the windows report, and its window rules: the title is the program's name until the view appends the data
// folder's name, the window starts maximised and never gets smaller than 800 x 500 pixels.
#pragma once
#include <string>

#include "platform/ui/widgets/FrameWnd.h"
#include <memory>

#include "packageviewer/windows/HistogramView.h"
#include "packageviewer/windows/PanePropertyGrid.h"
#include "platform/uikit/DockingPaneManager.h"
#include "platform/uikit/StatusBar.h"

namespace pellar {

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  static constexpr int kMinTrackWidth = 800, kMinTrackHeight = 500;

  enum : UINT { IDW_STATUS_BAR = 59393, ID_INDICATOR_X = 61235, ID_INDICATOR_Y = 61236, ID_INDICATOR_Z = 61237 };

  CMainFrame();
  ~CMainFrame() override;
  int OnCreate() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A coordinate of a slice window (wParam mm x 10000; lParam window << 16 | which line) into the
  // status text of its axis; a window index of 3 or more clears all three texts.
  LRESULT OnUpdateMmPos(WPARAM wParam, LPARAM lParam);
  // The grey mapping changed: the document's look-up table is rebuilt and the views redrawn.
  LRESULT OnUpdateHistogram(WPARAM wParam, LPARAM lParam);
  CXTPStatusBar& GetStatusBar() { return m_wndStatusBar; }

  // The Information pane's grid: patient, image and exposure items, the zoom (item 100) and the
  // editable slice position (item 101), from the active document.
  enum : UINT { IDC_ZOOM_ITEM = 100, IDC_POSITION_ITEM = 101, ID_PANE_INFORMATION = 61244, ID_VIEW_INFORMATION = 32813,
                ID_PANE_HISTOGRAM = 140, ID_VIEW_HISTOGRAM = 32838 };
  // The Histogram pane's view once the pane has shown; null before.
  CHistogramView* GetHistogramView() const { return m_pHistogramView.get(); }
  BOOL FillInformationGrid();
  // WMU_UPDATE_PROPERTIES: lParam 100 the zoom item, 101 the slice position from the document.
  LRESULT OnUpdateProperties(WPARAM wParam, LPARAM lParam);
  // A typed position: each coordinate within its axis's range is taken, the rest snaps back.
  void OnPositionEdited();
  CXTPPropertyGrid* GetInformationGrid();
  CXTPDockingPaneManager& GetPaneManager() { return m_paneManager; }
  // The number of text lines of a multi-line value: per line 1 + width / 170 pixels, at least 1.
  static int CountTextLines(const std::wstring& text, const QFont& font);

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  // View > Information: shows the pane when closed or hidden, else closes it; checked while shown.
  BOOL OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) override;

 private:
  LRESULT OnDockingPaneNotify(WPARAM nCode, CXTPDockingPane* pPane);

  CXTPStatusBar m_wndStatusBar;
  CPanePropertyGrid m_wndPanePropertyGrid;
  std::unique_ptr<CHistogramView> m_pHistogramView;
  CXTPDockingPaneManager m_paneManager;
  bool m_bUpdatingGrid = false;
  std::wstring m_strStatusZ, m_strStatusY, m_strStatusX;
};

}  // namespace pellar
