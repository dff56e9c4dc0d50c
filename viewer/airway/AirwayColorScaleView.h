// CAirwayColorScaleView: the legend of the airway window's result layout. A vertical bar of the
// document's marking colours (level 1, the smallest cross-section area, at the bottom; the top
// level at the top) dimmed to 80 %, white tick lines and outlined area labels ("%3d mm²") between
// the legend minimum and maximum the document set for the marking (2 and 400 until it first does).
// Hints never repaint it. The airway frame appends its bitmap to saved and copied images.
//   User-interface thread only.
#pragma once
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/windows/BaseView.h"

// What the legend draws: the colour table (entries 0..L, 0x00RRGGBB) and the area range in mm².
struct CAirwayLegendData {
  std::vector<std::uint32_t> colours;
  double dMinimum = 2.0;
  double dMaximum = 400.0;
};

// The label step of a range: a quarter of the integer range rounded down to tens, 10 when that is 0.
int AirwayLegendStep(double dMinimum, double dMaximum);
// One area label: its text and the top of its rectangle.
struct CAirwayLegendLabel {
  std::wstring text;
  int top;
};
// The labels of the legend in a rectangle of the height: the minimum (20 above the bottom), the
// maximum (top 5), then the multiples of the step strictly inside the range, centred on their height.
std::vector<CAirwayLegendLabel> AirwayLegendLabels(const CAirwayLegendData& data, int bottom, int nFontHeight);
// Draws the legend into the rectangle (left and top 0) with labels of font height nFontHeight.
void DrawAirwayLegend(CDC& dc, const RECT& rect, const CAirwayLegendData& data, int nFontHeight);

class CAirwayColorScaleView : public CBaseView {
  DECLARE_DYNCREATE(CAirwayColorScaleView)

 public:
  CAirwayColorScaleView() = default;

  void OnInitialUpdate() override {}
  void OnUpdate(CView*, LPARAM, CObject*) override {}
  void OnDraw(CDC* pDC) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

  // The legend as a new image of the size (labels of height 2 % of it); black where not drawn.
  QImage RenderLegendBitmap(CSize size) const;
  // The document's table and range; the defaults without a document.
  CAirwayLegendData GetLegendData() const;

  COLORREF m_crBackground = 0;
};
