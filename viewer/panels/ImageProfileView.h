// CImageProfileView: the "Image Info / Profiles" pane (600). For the selected line profile it
// charts the grey values along the line (x = sample × voxel size in mm) with a movable cursor; for
// an area shape (rectangle, ellipse, polygon, airway box) the histogram of its grey values as an
// area chart; beside the chart the statistics panel. While it exists the view is the process's
// profile window: the objects and image windows send it WMU_NOTIFY_SELECTED. A double click in the
// line chart moves the line profile's cursor (-1 outside the plot) and redraws every view; the
// context menu copies the statistics as Unicode text. The chart holds at most two series: the
// profile (0) and the cursor point (1), which is shown only strictly inside both visible ranges.
// CQVXKChartControl is the chart: it turns double clicks into NM_DBLCLK notifications to its parent
// and zooms with the wheel the other way round. User-interface thread only.
#pragma once
#include <QMenu>
#include <functional>
#include <string>

#include "platform/uikit/ChartControl.h"
#include "viewer/model/widgets/ProfileDataControl.h"
#include "viewer/windows/BaseFormView.h"

class CLineProfile;
class CSellanDoc;

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);

// WM_NOTIFY's header, and the chart's double click with its mouse flags and point.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};
struct NMCHARTDBLCLK {
  NMHDR hdr;
  UINT nFlags = 0;
  POINT pt{};
};

class CQVXKChartControl : public CXTPChartControl {
 public:
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
};

class CImageProfileView : public CBaseFormView {
  DECLARE_DYNCREATE(CImageProfileView)

 public:
  enum : UINT {
    IDD = 616,
    IDC_CHART = 1411,
    IDC_CHART_SLOT = 1421,  // the hidden static the chart is made over
    IDC_STATISTICS = 1422,
    IDR_PROFILE_MENU = 562,
    ID_COPY_STATISTICS = 33735,
  };

  CImageProfileView();
  ~CImageProfileView() override;

  void OnInitialUpdate() override;
  void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
  void UpdateControls() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  LRESULT OnNotifySelected(WPARAM wParam, LPARAM lParam);
  void Clear();
  void PlotLineProfile(CLineProfile& profile);
  void PlotAreaProfile(CProfileBase& shape);
  void SetCursor(int nIndex);
  void ArrangeControls(BOOL bRedraw);
  void ArrangeControlsToSize(int cx, int cy, BOOL bRedraw);
  void OnChartDblClick(const NMCHARTDBLCLK& notify);
  void OnContextMenu(CWnd* pWnd, CPoint pos) override;
  void OnCopyStatistics();

  CQVXKChartControl& GetChart() { return m_wndChart; }
  CProfileDataControl& GetStatistics() { return m_wndStatistics; }
  // The menu's run: the default shows it at the point and answers the chosen command (0: none);
  // tests replace it.
  std::function<UINT(QMenu& menu, CPoint pos)> m_runContextMenu;

 protected:
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnDestroy() override;

 private:
  CSellanDoc* GetSellanDoc() const;
  double SampleSpacing() const;
  // The sample nearest to a distance along the line (halves away from zero).
  int NearestSample(double dDistance) const;
  void Plot(CObject* pObject);

  CQVXKChartControl m_wndChart;
  CProfileDataControl m_wndStatistics;
  BOOL m_bInitialized = FALSE;
};
