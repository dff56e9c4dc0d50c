// CMainFrame: the exported-data viewer's main window with its menu, a measurement toolbar, a status
// bar whose panes 1 to 3 show the X, Y and Z coordinates the windows report, and its window rules: the title is the program's name until the view appends the data
// folder's name, the window starts maximised and never gets smaller than 800 x 500 pixels.
#pragma once
#include <QPointer>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/widgets/FrameWnd.h"

#include "packageviewer/windows/HistogramView.h"
#include "packageviewer/windows/PanePropertyGrid.h"
#include "platform/uikit/DockingPaneManager.h"
#include "platform/uikit/StatusBar.h"

class QMenu;
class QToolBar;

namespace pellar {

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  static constexpr int kMinTrackWidth = 800, kMinTrackHeight = 500;

  enum : UINT { IDW_STATUS_BAR = 59393, ID_INDICATOR_X = 61235, ID_INDICATOR_Y = 61236, ID_INDICATOR_Z = 61237 };
  // View > Toolbars (a popup with a check item per tool bar) and View > Status Bar.
  enum : UINT { ID_VIEW_TOOLBAR = 59392, ID_VIEW_STATUS_BAR = 59393 };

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
  // The frame's height at which the Histogram pane shows its whole form and the Information pane
  // above it as much: 0 while the histogram is not docked.
  int GetPanesNeededHeight() const;
  // The number of text lines of a multi-line value: per line 1 + width / 170 pixels, at least 1.
  static int CountTextLines(const std::wstring& text, const QFont& font);

  // The kit's appearance: the theme numbers of its controls, command bars and docking panes and
  // two values of the panes' paint manager (0: left as they are), chosen by whether a theme is
  // loaded and whether the system is NT 5.1 or later. In Qt: the control theme picks the base
  // style (1 the classic "Windows", else "Fusion"); command-bar theme 0 gives raised tool
  // buttons, 1 and 2 flat ones, 2 also gradient bars; docking-pane theme 2 puts the panes' tabs
  // below them, 8 above; the two values are the width of the splitters between panes and the
  // margin of a pane's caption text.
  struct KitAppearance {
    int nControlTheme = 0, nCommandBarTheme = 0, nPaneTheme = 0, nPaneValue1 = 0, nPaneValue2 = 0;
    bool operator==(const KitAppearance&) const = default;
  };
  static KitAppearance ChooseKitAppearance(bool bThemeLoaded, bool bXPOrLater);
  const KitAppearance& GetKitAppearance() const { return m_appearance; }

  // The tool bars' options menu (each bar's context menu; the kit's customisation commands):
  // "Add or Remove Buttons" with a check item per button of the bar, "Reset Toolbar" (every
  // button back), "Customize..." (which bars show) and "Close" (the bar hidden). The menu
  // belongs to the caller.
  enum : UINT { IDR_MAIN_TOOLBAR = 128, IDR_MEASUREMENT_TOOLBAR = 142, IDR_IMAGE_TOOLBAR = 144 };
  QToolBar* GetToolBar(UINT nBarID) const;
  QMenu* CreateToolBarOptionsMenu(UINT nBarID);

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  // View > Information: shows the pane when closed or hidden, else closes it; checked while shown.
  // View > Status Bar: hides the status bar when shown, else shows it; checked while shown.
  BOOL OnFrameCmdMsg(UINT nID, int nCode, void* pExtra) override;

 private:
  LRESULT OnDockingPaneNotify(WPARAM nCode, CXTPDockingPane* pPane);
  void ApplyKitAppearance();
  // Places the bar's commands again, leaving out those the user removed.
  void RebuildToolBar(UINT nBarID);
  void OnCustomize();

  struct ToolBarEntry {
    UINT nBarID = 0;
    QPointer<QToolBar> pBar;
    std::vector<UINT> commands;  // 0: separator
    std::set<UINT> removed;
  };
  ToolBarEntry* FindToolBar(UINT nBarID);
  QToolBar* AddToolBar(UINT nBarID, const QString& title, const std::vector<UINT>& commands);

  CXTPStatusBar m_wndStatusBar;
  CPanePropertyGrid m_wndPanePropertyGrid;
  std::unique_ptr<CHistogramView> m_pHistogramView;
  CXTPDockingPaneManager m_paneManager;
  bool m_bUpdatingGrid = false;
  KitAppearance m_appearance;
  std::vector<ToolBarEntry> m_toolBars;
  UINT m_nOptionsBar = 0;  // the bar whose options menu was opened last
  std::wstring m_strStatusZ, m_strStatusY, m_strStatusX;
};

}  // namespace pellar
