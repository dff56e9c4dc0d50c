/*
 * Paints the airway colour legend, on screen and into an image, through one shared routine.
 * GetLegendData copies the colour table from the document and reads the area range;
 * DrawAirwayLegend then lays the bars, the tick lines and the labels over each other in that
 * order. Ticks and labels take their positions from the same ForEachInnerValue, so they stay
 * aligned. The drawing functions take heights from the rectangle's bottom edge and so need a
 * rectangle that starts at 0, 0.
 */
#include "viewer/airway/AirwayColorScaleView.h"

#include <QWidget>
#include <cstdio>

#include "platform/text/Text.h"
#include "platform/ui/gdi/DC.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/document/SellanDoc.h"

IMPLEMENT_DYNCREATE(CAirwayColorScaleView, CView)

namespace {

constexpr COLORREF kOutline = 0x323232;
constexpr COLORREF kText = 0xFFFFFF;

// Each bar starts at the top and reaches down to the lower edge of its level, and later bars cover
// the upper part of earlier ones. With height 400 and 4 levels the bars end at 500, 400, 300, 200
// and 100, so level 1 keeps 300 to 400 and level 0 is covered completely. Painting in another
// order would hide levels.
void DrawColorBars(CDC& dc, const RECT& rect, const CAirwayLegendData& data) {
  const int levels = static_cast<int>(data.colours.size()) - 1;
  // Fewer than two colours draw no bar; this also keeps the divisions by levels below from
  // dividing by zero.
  if (levels <= 0) return;
  const double width = rect.right - rect.left;
  const double height = rect.bottom - rect.top;
  for (int i = 0; i <= levels; ++i) {
    const RECT bar{static_cast<int>(width * 0.9), 0, rect.right,
                   static_cast<int>((1.0 - static_cast<double>(i) / levels) * height + height / levels)};
    const std::uint32_t c = data.colours[static_cast<std::size_t>(i)];
    const auto dim = [](std::uint32_t channel) { return static_cast<std::uint32_t>(channel * 0.8); };
    const std::uint32_t red = dim((c >> 16) & 0xFF), green = dim((c >> 8) & 0xFF), blue = dim(c & 0xFF);
    // The table holds red in the high byte, a COLORREF holds it in the low byte, so red and blue
    // change places here. Full 255 is dimmed to 204.
    dc.FillSolidRect(bar, static_cast<COLORREF>(red | green << 8 | blue << 16));
  }
}

// Calls f(v, y) for each label value strictly inside the range, y its height in the rectangle.
template <class F>
void ForEachInnerValue(const CAirwayLegendData& data, int bottom, F f) {
  // The values are multiples of the step, not offsets from the minimum: the range 2 to 400 has
  // step 90 and gives 90, 180, 270 and 360. In a height of 400 the value 90 lies at about 311.
  const int step = AirwayLegendStep(data.dMinimum, data.dMaximum);
  // Both ends are left out because they have labels of their own. A value strictly between them
  // also implies a range above zero, so the division is defined.
  for (int v = step; v < data.dMaximum; v += step)
    if (v > data.dMinimum) f(v, (1.0 - (v - data.dMinimum) / (data.dMaximum - data.dMinimum)) * bottom);
}

void DrawTickLines(CDC& dc, const RECT& rect, const CAirwayLegendData& data) {
  CDCDrawState state(dc);
  dc.SetPen(PS_SOLID, 1, 0xFFFFFF);
  // The ticks span the right tenth, where the colour bars are: for a width of 100 both start at
  // 90.
  const int left = rect.right - static_cast<int>((rect.right - rect.left) * 0.1);
  ForEachInnerValue(data, rect.bottom, [&](int, double y) {
    dc.MoveTo(left, static_cast<int>(y));
    dc.LineTo(rect.right, static_cast<int>(y));
  });
}

// Draws the text four times in the outline colour, from rectangles with the left or top edge moved
// by one, and then in white on top. The white copy must come last or the outline would cover it.
void DrawOutlinedText(CDC& dc, const std::wstring& text, const RECT& rect, int nFontHeight) {
  const int bkMode = dc.GetBkMode();
  const COLORREF textColour = dc.GetTextColor();
  const LOGFONTW previousFont = dc.GetFont();
  LOGFONTW font;
  font.lfHeight = nFontHeight;
  font.lfWeight = FW_NORMAL;
  const wchar_t face[] = L"Arial";
  std::copy(std::begin(face), std::end(face), font.lfFaceName);
  dc.SelectFont(font);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(kOutline);
  constexpr UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  for (const auto& [dLeft, dTop] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
    RECT moved = rect;
    moved.left += dLeft;
    moved.top += dTop;
    dc.DrawText(text, moved, format);
  }
  dc.SetTextColor(kText);
  RECT same = rect;
  dc.DrawText(text, same, format);
  // Mode, colour and font go back to what the caller had, as the context is shared with the other
  // drawing steps.
  dc.SetBkMode(bkMode);
  dc.SetTextColor(textColour);
  dc.SelectFont(previousFont);
}

void DrawLabels(CDC& dc, const RECT& rect, const CAirwayLegendData& data, int nFontHeight) {
  for (const CAirwayLegendLabel& label : AirwayLegendLabels(data, rect.bottom, nFontHeight))
    DrawOutlinedText(dc, label.text, RECT{static_cast<int>(rect.right * 0.02), label.top, rect.right, label.top + nFontHeight},
                     nFontHeight);
}

}  // namespace

std::vector<CAirwayLegendLabel> AirwayLegendLabels(const CAirwayLegendData& data, int bottom, int nFontHeight) {
  auto text = [](int value) { return plat::FormatText(L"%3d mm\u00B2", value); };
  // The end values are cut to whole numbers, so a minimum of 2.9 is labelled 2.
  std::vector<CAirwayLegendLabel> labels{{text(static_cast<int>(data.dMinimum)), bottom - 20},
                                         {text(static_cast<int>(data.dMaximum)), 5}};
  ForEachInnerValue(data, bottom, [&](int v, double y) {
    labels.push_back({text(v), static_cast<int>(y - nFontHeight / 2)});
  });
  return labels;
}

int AirwayLegendStep(double dMinimum, double dMaximum) {
  // For 2 to 400 the quarter is 99 and the step 90. For 2 to 40 the quarter is 9, which rounds
  // down to 0 and gives 10; a step of 0 would keep ForEachInnerValue from advancing.
  const int quarter = (static_cast<int>(dMaximum) - static_cast<int>(dMinimum)) / 4;
  const int step = quarter / 10 * 10;
  return step == 0 ? 10 : step;
}

void DrawAirwayLegend(CDC& dc, const RECT& rect, const CAirwayLegendData& data, int nFontHeight) {
  DrawColorBars(dc, rect, data);
  DrawTickLines(dc, rect, data);
  DrawLabels(dc, rect, data, nFontHeight);
}

CAirwayLegendData CAirwayColorScaleView::GetLegendData() const {
  CAirwayLegendData data;
  if (const CSellanDoc* pDoc = GetSellanDocument()) {
    const CLutForMarking& lut = pDoc->m_lutForMarking;
    // The cap keeps the copy of levels + 1 entries inside the table. Entry 0 is copied too, since
    // DrawColorBars takes the number of levels as the size less one.
    const int levels = std::min(lut.iLevelCountMarked, CLutForMarking::kEntries - 1);
    data.colours.assign(lut.m_rgb.begin(), lut.m_rgb.begin() + levels + 1);
  }
  const auto [minimum, maximum] = CSellanDoc::GetAirwayColorScaleRange();
  data.dMinimum = minimum;
  data.dMaximum = maximum;
  return data;
}

void CAirwayColorScaleView::OnDraw(CDC* pDC) {
  RECT rect;
  GetClientRect(&rect);
  const CAirwayLegendData data = GetLegendData();
  // On screen the labels have a fixed height of 20; RenderLegendBitmap scales them with the image
  // instead.
  DrawAirwayLegend(*pDC, rect, data, 20);
  if (AirwayPaneLogging() && GetWidget()) {
    // The legend and its colours (0xRRGGBB), for checks of the running program.
    const QPoint origin = GetWidget()->mapToGlobal(QPoint(0, 0));
    std::fprintf(stderr, "Airway pane Legend %d %d %d %d\n", origin.x(), origin.y(), static_cast<int>(rect.right),
                 static_cast<int>(rect.bottom));
    std::fprintf(stderr, "Airway legend colours");
    for (std::uint32_t c : data.colours) std::fprintf(stderr, " %06x", static_cast<unsigned>(c & 0xFFFFFF));
    std::fprintf(stderr, "\n");
  }
}

BOOL CAirwayColorScaleView::OnEraseBkgnd(CDC* pDC) {
  RECT rect;
  GetClientRect(&rect);
  pDC->FillSolidRect(rect, m_crBackground);
  return FALSE;
}

// An empty size gives a null image, which callers must test for. The black fill matters because
// the legend paints only the bar, the ticks and the text.
QImage CAirwayColorScaleView::RenderLegendBitmap(CSize size) const {
  if (size.cx <= 0 || size.cy <= 0) return QImage();
  QImage image(size.cx, size.cy, QImage::Format_RGB32);
  image.fill(Qt::black);
  CDC dc(&image);
  // The font follows the image height: 1000 pixels give labels of 20.
  DrawAirwayLegend(dc, RECT{0, 0, size.cx, size.cy}, GetLegendData(), static_cast<int>(size.cy * 0.02));
  return image;
}
