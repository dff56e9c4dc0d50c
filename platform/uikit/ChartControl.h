// CXTPChartControl: the UI kit's chart window, on Qt Charts: numeric (x, y) series drawn as lines
// or filled areas on one X and one Y value axis, with point markers and value labels per series,
// axis ranges (automatic or fixed) and their visible part, zooming and scrolling of the diagram,
// and the plot rectangle in client pixels. Changes show when Redraw runs (series and axes are
// rebuilt from the model); an automatic Y range runs from 0 (or a lower value) to a twentieth of
// the span above the largest value. A double click reaches OnLButtonDblClk; the wheel reaches OnMouseWheel,
// whose default zooms the X axis in (delta > 0) or out when zooming is allowed. User-interface thread
// only.
#pragma once
#include <QColor>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"

class QChart;
class QChartView;

enum class XTPChartSeriesStyle { kLine, kArea };

class CXTPChartSeries {
 public:
  struct Point {
    double x;
    double y;
  };

  std::wstring m_strName;
  XTPChartSeriesStyle m_style = XTPChartSeriesStyle::kLine;
  std::vector<Point> m_points;
  bool m_bVisible = true;
  bool m_bMarkersVisible = false;
  int m_nMarkerSize = 5;
  bool m_bLabelsVisible = false;
  COLORREF m_crLabelText = RGB(0, 0, 0);
  int m_nTransparency = 255;  // alpha of an area's fill, 0..255
};

class CXTPChartAxis {
 public:
  bool m_bAutoRange = true;
  double m_dMinValue = 0;
  double m_dMaxValue = 1;
  bool m_bVisible = true;
  // The part shown now (the range, or the zoomed part of it); set by Redraw and by zooming.
  double m_dViewMin = 0;
  double m_dViewMax = 1;
};

class CXTPChartControl : public CWnd {
 public:
  CXTPChartControl();
  ~CXTPChartControl() override;

  CXTPChartSeries* AddSeries(const std::wstring& strName);
  int GetSeriesCount() const { return static_cast<int>(m_series.size()); }
  CXTPChartSeries* GetSeries(int nIndex) const;
  void RemoveSeries(int nIndex);
  void RemoveAllSeries();

  CXTPChartAxis& GetAxisX() { return m_axisX; }
  CXTPChartAxis& GetAxisY() { return m_axisY; }
  void SetAllowZoom(bool bAllow) { m_bAllowZoom = bAllow; }
  void SetAllowScroll(bool bAllow) { m_bAllowScroll = bAllow; }
  bool GetAllowZoom() const { return m_bAllowZoom; }
  void SetTitlesVisible(bool bVisible);
  void SetBorderVisible(bool bVisible);
  void SetBackgroundColor(COLORREF cr);
  COLORREF GetBackgroundColor() const { return m_crBackground; }

  // Rebuilds the picture from the series and axes.
  void Redraw();
  // The plot rectangle in client pixels; empty before the chart was laid out.
  CRect GetPlotRect() const;
  BOOL IsLaidOut() const;
  // The widget that takes the mouse (the plot's viewport), in whose pixels the plot rectangle is.
  QWidget* GetMouseWidget() const;

  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void ReadVisibleRanges();

  std::vector<std::unique_ptr<CXTPChartSeries>> m_series;
  CXTPChartAxis m_axisX, m_axisY;
  bool m_bAllowZoom = false;
  bool m_bAllowScroll = false;
  bool m_bTitlesVisible = true;
  COLORREF m_crBackground = RGB(255, 255, 255);
  QChart* m_pChart = nullptr;  // owned by the view widget
};
