/*
 * Draws the volume histogram and turns mouse and wheel input into changes of the density window
 * or, in VOI mode, passes it to the VOI handlers. Redraw renders bars, grid and VOI curves into
 * m_image, whose row 0 is the bottom; DrawItem stretches that picture into the control and draws
 * the density line over it at each paint. m_iScrollPos (first visible level) and m_iPage (number
 * of visible levels) link levels to columns everywhere, so picture, overlay and hit test agree
 * only while they share these values. A density drag lasts while m_iDragCode is non-zero: the
 * button press sets it, moves change the conversion and EndDensityDrag sends the final update.
 */
#include "viewer/panels/HistogramWnd.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/SmartLog.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/panels/HistogramDocument.h"
#include "viewer/windows/ResourceCursors.h"

namespace {

constexpr const char* kGridColorText = "0|0|255";
constexpr const char* kCurveColorText = "0x32|0xcd|0x9A";


// RGBTRIPLE stores blue first, so the arguments are passed on in reverse order. A value above 255
// keeps only its low eight bits.
RGBTRIPLE Rgb(unsigned r, unsigned g, unsigned b) {
  return RGBTRIPLE{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r)};
}

// The right and bottom edges are outside, so a rectangle of zero width or height contains no
// point.
bool InRect(const RECT& rc, CPoint pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// Needed for rectangles converted from pixels: the logical y axis points up, so top arrives larger
// than bottom and InRect would match nothing.
RECT Normalised(RECT rc) {
  if (rc.left > rc.right) std::swap(rc.left, rc.right);
  if (rc.top > rc.bottom) std::swap(rc.top, rc.bottom);
  return rc;
}

}  // namespace

// Reads up to three numbers separated by bars, as red, green and blue. The curve colour
// "0x32|0xcd|0x9A" gives 50, 205 and 154. Parts that are absent stay 0, so null or empty text
// gives black.
RGBTRIPLE CHistogramWnd::ParseColorText(const char* pszText) {
  const std::string text(pszText ? pszText : "");
  unsigned parts[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t bar = text.find('|', start);
    const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const bool bHex = part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
    const bool bOct = part.size() > 1 && part[0] == '0' && (part[1] == 'h' || part[1] == 'H');
    parts[i] = static_cast<unsigned>(std::strtoul(part.c_str(), nullptr, bHex ? 16 : bOct ? 8 : 10));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return Rgb(parts[0], parts[1], parts[2]);
}

CHistogramWnd::CHistogramWnd()
    : m_rgbGrid(ParseColorText(kGridColorText)),
      m_rgbCurve(ParseColorText(kCurveColorText)),
      m_iLogChannel(CSmartLog_::GetLogChannelId("Orvella")) {
  m_hSizeWE = LoadCursor(nullptr, IDC_SIZEWE);
  m_hSizeNS = LoadCursor(nullptr, IDC_SIZENS);
  m_hSizeAll = LoadCursor(nullptr, IDC_SIZEALL);
  m_hHand = LoadCursor(nullptr, IDC_HAND);
  // Both ends of the data range count, hence the + 1: levels 0 to 7999 make a page of 8000.
  m_iPage = m_iDataMax - m_iDataMin + 1;
}

CHistogramWnd::~CHistogramWnd() {
  for (HCURSOR h : {m_hDefault, m_hSizeWE, m_hSizeNS, m_hSizeAll, m_hHand})
    if (h) DestroyCursor(h);
}

int CHistogramWnd::OnCreate() {
  // Over the control the viewer's own drawing cursor, unless a hit chooses another (an image the
  // program draws: made with the window, once the application runs).
  if (!m_hDefault) m_hDefault = LoadResourceCursor(kCursorDraw);
  // The scroll bar style is added before SetPage gives that bar its range.
  ModifyStyle(0, WS_HSCROLL);
  SetPage(m_iDataMax - m_iDataMin + 1, FALSE);
  return COwnerDrawStatic::OnCreate();
}

CImageFilters* CHistogramWnd::Chain() const { return m_pDocument ? m_pDocument->GetCurrentImageFilters() : nullptr; }

// Points into the current chain, so it is valid only as long as that chain is. Callers fetch it
// afresh for each operation and must expect null without a document or chain.
CDensityConversion* CHistogramWnd::Conversion() const {
  CImageFilters* pChain = Chain();
  return pChain ? &pChain->m_densityConversion : nullptr;
}

// Takes the data and grey ranges from the current conversion. Without one the earlier ranges stay,
// and in both cases the page is widened to the whole data range.
void CHistogramWnd::AttachDocument(IHistogramDocument* pDocument) {
  m_pDocument = pDocument;
  if (const CDensityConversion* pConv = Conversion()) {
    m_iDataMin = pConv->iLowerDataLimit;
    m_iDataMax = pConv->iUpperDataLimit;
    m_iGrayMin = pConv->iMinGrayLevel;
    m_iGrayMax = pConv->iMaxGrayLevel;
  }
  SetPage(m_iDataMax - m_iDataMin + 1, FALSE);
}

// Stores the range and asks for a repaint. Page, scroll position and the rendered picture stay as
// they are until SetPage, ResetScale or Redraw is called; the density overlay uses the new limits
// at the next paint.
void CHistogramWnd::SetDataRange(int iMin, int iMax) {
  CSmartLog_ log(m_iLogChannel, L"bUGa| CHistogramWnd::SetDataRange(iMin = %d, iMax = %d)", iMin, iMax);
  m_iDataMin = iMin;
  m_iDataMax = iMax;
  if (GetWidget()) Invalidate(TRUE);
}

// Limits the page to between 16 levels and the whole range: of 8000 levels, a request for 10 gives
// 16 and one for 9000 gives 8000. The lower limit wins, so a range shorter than 16 still gets a
// page of 16.
void CHistogramWnd::SetPage(int nLevels, BOOL bRedraw) {
  const int n = m_iDataMax - m_iDataMin + 1;
  if (std::min(n, nLevels) < 16)
    m_iPage = 16;
  else if (nLevels > n)
    m_iPage = n;
  else
    m_iPage = nLevels;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  // When everything is visible the scroll range is made empty, minimum equal to maximum, as there
  // is nothing to scroll.
  si.nMin = m_iPage == n ? m_iDataMax : m_iDataMin;
  si.nMax = m_iDataMax;
  si.nPage = static_cast<UINT>(m_iPage);
  // Calls the base class directly. The override below answers an empty range by calling SetPage,
  // which would lead straight back here.
  COwnerDrawStatic::SetScrollInfo(SB_HORZ, si, bRedraw);
}

BOOL CHistogramWnd::SetScrollInfo(int nBar, const SCROLLINFO& info, BOOL bRedraw) {
  if (nBar != SB_HORZ) return FALSE;
  if ((info.fMask & SIF_RANGE) && info.nMin == info.nMax) {
    // An emptied range: the view spans the whole data range from its start.
    m_iScrollPos = 0;
    SetPage(m_iDataMax - m_iDataMin + 1, bRedraw);
    return TRUE;
  }
  // Page and position are taken whatever fMask says, so a caller that passes a non-empty range
  // must fill in both.
  m_iPage = static_cast<int>(info.nPage);
  m_iScrollPos = info.nPos;
  return COwnerDrawStatic::SetScrollInfo(nBar, info, bRedraw);
}

void CHistogramWnd::ResetScale(BOOL bRedraw) {
  // Zero makes the next ComputeColumnValues choose the bar scale from the data again, which a new
  // volume needs.
  m_adNormaliser = {0.0, 0.0};
  m_iScrollPos = 0;
  if (!GetWidget()) {
    m_iPage = m_iDataMax - m_iDataMin + 1;
    return;
  }
  COwnerDrawStatic::SetScrollPos(SB_HORZ, 0, FALSE);
  SetPage(m_iDataMax - m_iDataMin + 1, bRedraw);
  if (bRedraw) Redraw();
}

// Zero without a widget, as is ClientHeight; PrepareDC raises both to at least 1.
int CHistogramWnd::ClientWidth() const {
  RECT rc{};
  if (GetWidget()) GetItemRect(&rc);
  return rc.right - rc.left;
}

int CHistogramWnd::ClientHeight() const {
  RECT rc{};
  if (GetWidget()) GetItemRect(&rc);
  return rc.bottom - rc.top;
}

// Renders the picture for the given rectangle, or for the whole control, and then paints at once.
// At 16 pixels or less in either direction the old picture is kept and only the repaint happens.
void CHistogramWnd::Redraw(const RECT* pRect) {
  RECT rc{};
  if (pRect)
    rc = *pRect;
  else if (GetWidget())
    GetItemRect(&rc);
  if (rc.right - rc.left > 16 && rc.bottom - rc.top > 16) {
    const int iAxis = m_pDocument ? m_pDocument->GetHistogramAxis() : 0;
    if (m_iEditMode == kEditDensity)
      RenderDensityImage(rc, iAxis);
    else
      RenderVOIImage(rc, iAxis);
  }
  if (GetWidget()) {
    Invalidate(TRUE);
    UpdateWindow();
  }
}

CPoint CHistogramWnd::GetZeroPoint() const {
  CSmartLog_ log(m_iLogChannel, L"CHistogramWnd::GetZeroPoint()");
  RECT rc{};
  if (GetWidget()) GetItemRect(&rc);
  CPoint point((rc.left + rc.right) / 2, rc.bottom);
  log.LogFormatLineW(L"point = %d, %d", point.x, point.y);
  if (m_pDocument) {
    const CHounsfieldUnits& hu = m_pDocument->GetHounsfieldUnits();
    const double fMin = hu.ToHU(m_iScrollPos);
    const double fMax = hu.ToHU(m_iScrollPos + m_iPage);
    log.LogFormatLineW(L"fMin = %f", fMin);
    log.LogFormatLineW(L"fMax = %f", fMax);
    // Places density 0 by its share of the visible span: 800 pixels showing -1000 to 3000 put it
    // at 800 * 1000 / 4000 = 200. The result may lie outside the control, for example -400 for a
    // span of 500 to 1500, and DrawGrid relies on that. With an empty span the centre stays.
    if (fMax != fMin) point.x = Round((rc.right - rc.left) * (-fMin) / (fMax - fMin));
  }
  return point;
}

std::uint64_t CHistogramWnd::CountAt(int index) const {
  const CArray1D<std::uint64_t>& table = VolumeHistogram().GetCounts();
  // The table holds its data in its first (length - 1) / 8 entries (SetCounts' byte length).
  const int nData = (table.XLen() - 1) / 8;
  if (nData <= 0) return 0;
  return table(std::clamp(index, 0, nData - 1));
}

// Fills one value per pixel column: the mean count per level over the levels the column covers,
// taken as the difference of two table entries. A page of 8000 on 400 columns gives 20 levels
// each, so column 3 covers levels 60 to 80. The division is between integers and drops the
// fraction.
void CHistogramWnd::ComputeColumnValues(int nWidth, bool bLog, CArray1D<float>& values) {
  if (nWidth <= 0) return;
  values.SetBounds(0, nWidth - 1);
  const double r = static_cast<double>(m_iPage) / nWidth;
  for (int i = 0; i < nWidth; ++i) {
    const int a = static_cast<int>(std::floor(i * r) + m_iScrollPos);
    // Each column covers at least one level, which also keeps the divisor from being 0. A page of
    // 16 on 400 columns makes columns 0 to 24 all show level 0.
    const int b = static_cast<int>(std::max(static_cast<double>(a + 1), std::floor((i + 1) * r) + m_iScrollPos));
    const std::uint64_t diff = CountAt(b) - CountAt(a);
    float v = static_cast<float>(diff / static_cast<std::uint64_t>(b - a));
    if (bLog) v = v >= 1.0f ? static_cast<float>(std::log(static_cast<double>(v))) : 0.0f;
    values(i) = v;
  }
  const int axis = bLog ? 1 : 0;
  // A scale once chosen is kept until ResetScale, so the bars do not change height while the user
  // scrolls or zooms.
  if (m_adNormaliser[axis] > 0.0) return;
  std::vector<float> sorted(&values(0), &values(0) + nWidth);
  // The third largest value becomes the scale, so up to two spikes are cut off instead of
  // flattening the rest: 900, 500, 40, 30 gives 40. With fewer than three columns the smallest is
  // used.
  const std::size_t k = std::min<std::size_t>(2, sorted.size() - 1);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end(), std::greater<>());
  m_adNormaliser[axis] = sorted[k];
  // The other axis gets the same reference count through exp or log, so switching axes keeps the
  // scale as long as the result is positive.
  m_adNormaliser[1 - axis] = bLog ? std::exp(m_adNormaliser[axis]) : std::log(m_adNormaliser[axis]);
}

namespace {

// Bar rows of a value: min(trunc((v / norm × (upper - lower) + lower) × h), h - 1).
unsigned BarRows(float value, double normaliser, double upper, double lower, int h) {
  const unsigned top = static_cast<unsigned>(h - 1);
  // Without a positive scale there is nothing to divide by: a non-zero value gets the full height
  // and zero gets no bar.
  if (!(normaliser > 0.0)) return value > 0.0f ? top : 0;
  const double rows = (value / normaliser * (upper - lower) + lower) * h;
  // The negated test also catches a result that is not a number, which must not reach the cast.
  if (!(rows < top)) return top;
  return rows > 0.0 ? static_cast<unsigned>(rows) : 0;
}

}  // namespace

// The common start of both renderers: clears the picture to black and works out the bar heights.
// On false nothing has been touched, so the previous picture is still there and the caller must
// stop.
bool CHistogramWnd::BeginBarImage(const RECT& rc, int iAxis, std::vector<int>& barRows) {
  const CHistogram& histogram = VolumeHistogram();
  if (!histogram.IsValid()) return false;
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0) return false;
  m_image.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);  // cleared to black
  m_bHasImage = true;
  CArray1D<float> values;
  ComputeColumnValues(w, iAxis == 1, values);
  const double upper = histogram.GetUpperPlotRatio();
  const double lower = histogram.GetLowerPlotRatio();
  const double normaliser = m_adNormaliser[iAxis == 1 ? 1 : 0];
  barRows.resize(static_cast<std::size_t>(w));
  for (int i = 0; i < w; ++i)
    barRows[static_cast<std::size_t>(i)] = static_cast<int>(BarRows(values(i), normaliser, upper, lower, h));
  return true;
}

void CHistogramWnd::RenderDensityImage(const RECT& rc, int iAxis) {
  std::vector<int> barRows;
  if (!BeginBarImage(rc, iAxis, barRows)) return;
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  const double r = static_cast<double>(m_iPage) / w;
  // An end below the start marks no column as inside, which is the result when there is no
  // conversion.
  int start = 0, end = -1;
  if (const CDensityConversion* pConv = Conversion()) {
    const int L = pConv->GetWindowLevel();
    const int W = pConv->GetWindowWidth();
    // The window's ends as levels counted from the left edge of the view; dividing by r below
    // makes them columns. Level 4000 and width 2000, with 8000 levels on 800 columns, give 3000
    // and 5000, hence columns 300 to 500.
    start = L + (W / -2) - m_iScrollPos;
    end = L + W / 2 - m_iScrollPos;
  }
  const RGBTRIPLE barIn = Rgb(191, 191, 191), barOut = Rgb(63, 63, 63), backIn = Rgb(65, 105, 225);
  for (int i = 0; i < w; ++i) {
    const bool bInside = start / r <= i && i <= end / r;
    const int n = barRows[static_cast<std::size_t>(i)];
    for (int y = 0; y < n; ++y) m_image(i, y) = bInside ? barIn : barOut;
    if (bInside)
      for (int y = n; y <= h - 2; ++y) m_image(i, y) = backIn;
  }
  DrawGrid(rc);
}

// Draws in layers, later ones covering earlier: bars in the VOI colours, grid, the document's
// combined opacity table in grey, and last the curve of the selected VOI.
void CHistogramWnd::RenderVOIImage(const RECT& rc, int iAxis) {
  std::vector<int> barRows;
  if (!BeginBarImage(rc, iAxis, barRows)) return;
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  const double r = static_cast<double>(m_iPage) / w;
  const CHistogram& histogram = VolumeHistogram();
  const double upper = histogram.GetUpperPlotRatio();
  const double lower = histogram.GetLowerPlotRatio();
  static const std::vector<std::uint32_t> kNoColors;
  static const std::vector<double> kNoOpacities;
  const std::vector<std::uint32_t>& colors = m_pDocument ? m_pDocument->GetVOIColors() : kNoColors;
  const std::vector<double>& opacities = m_pDocument ? m_pDocument->GetVOIOpacities() : kNoOpacities;
  const RGBTRIPLE grey63 = Rgb(63, 63, 63);
  for (int i = 0; i < w; ++i) {
    const int level = static_cast<int>(i * r + m_iScrollPos);
    RGBTRIPLE bar = grey63;
    // A bar takes the table's colour only if its level lies inside both tables and has a non-black
    // colour and some opacity. Otherwise it stays dark grey.
    if (level >= 0 && static_cast<std::size_t>(level) < colors.size() &&
        static_cast<std::size_t>(level) < opacities.size() && colors[static_cast<std::size_t>(level)] != 0 &&
        opacities[static_cast<std::size_t>(level)] > 0.0) {
      const COLORREF c = colors[static_cast<std::size_t>(level)];
      bar = Rgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    const int n = barRows[static_cast<std::size_t>(i)];
    for (int y = 0; y < n; ++y) m_image(i, y) = bar;
  }
  DrawGrid(rc);
  auto plot = [&](int level, double opacity, RGBTRIPLE colour) {
    // The product is formed in 64 bits because level times width could exceed an int. Points that
    // fall outside the picture are dropped.
    const int x = static_cast<int>(static_cast<long long>(level - m_iScrollPos) * w / m_iPage);
    const int y = static_cast<int>((upper * opacity + lower) * h);
    if (x >= 0 && x < w && y >= 0 && y < h) m_image(x, y) = colour;
  };
  const RGBTRIPLE grey191 = Rgb(191, 191, 191);
  for (int level = m_iScrollPos; level <= m_iScrollPos + m_iPage - 2; ++level)
    if (level >= 0 && static_cast<std::size_t>(level) < opacities.size())
      plot(level, opacities[static_cast<std::size_t>(level)], grey191);
  if (!m_pDocument) return;
  const CMultiVOI& vois = m_pDocument->GetVOIs();
  const int sel = vois.GetSelectedIndex();
  if (sel < 0 || static_cast<std::size_t>(sel) >= vois.GetCount() || m_iPage <= 0) return;
  // One sample per visible level, not per column, so a steep curve keeps its detail when zoomed
  // in.
  std::vector<double> curve(static_cast<std::size_t>(m_iPage), 0.0);
  vois[static_cast<std::size_t>(sel)].FillOpacity(curve.data(), m_iPage, m_iScrollPos, m_iScrollPos + m_iPage - 1, 1.0);
  for (int i = 0; i < m_iPage; ++i) plot(m_iScrollPos + i, curve[static_cast<std::size_t>(i)], m_rgbCurve);
}

// Picks the spacing of the vertical lines from the visible span in densities: a span of 1500 gives
// lines every 250, and one of 8000 gives 8000 / 8 = 1000. The lines start at density 0 and run
// outwards on both sides.
void CHistogramWnd::DrawGrid(const RECT& rc) {
  const int w = rc.right - rc.left;
  const int h = rc.bottom - rc.top;
  const double f = m_pDocument ? m_pDocument->GetHounsfieldUnits().ToHUWidth(m_iPage) : m_iPage;
  double g;
  if (f < 100)
    g = 10;
  else if (f < 200)
    g = 20;
  else if (f < 500)
    g = 50;
  else if (f < 1000)
    g = 100;
  else if (f < 2000)
    g = 250;
  else if (f < 4000)
    g = 500;
  else
    g = f / 8;
  const int z = GetZeroPoint().x;
  const int t = static_cast<int>(0.95 * h);
  const int b = static_cast<int>(0.0 * h);
  auto vline = [&](int x) {
    if (x > 0 && x < w)
      for (int y = b; y <= std::min(t, h - 1); ++y) m_image(x, y) = m_rgbGrid;
  };
  if (f > 0.0 && std::isfinite(f)) {
    for (int k = 0;; ++k) {
      // Each offset is computed from k instead of being added up, so rounding errors do not
      // accumulate. An offset that rounds to 0 pixels ends the loop.
      const long long d = std::llround(w * g / f * k);
      if (k > 0 && d == 0) break;
      if (z + d > 0 && z + d < w) vline(static_cast<int>(z + d));
      if (k > 0 && z - d > 0 && z - d < w) vline(static_cast<int>(z - d));
      // Goes on while either side can still reach the picture, so a zero point beyond one edge
      // still yields its visible lines.
      if (!(z + d < w || z - d > 0)) break;
    }
  }
  // Six lines divide the lower 95 per cent into fifths; a height of 100 gives rows 0, 19, 38, 57,
  // 76 and 95. PrepareDC maps the grey range onto the same share.
  for (int k = 0; k <= 5; ++k) {
    const int y = b + k * (t - b) / 5;
    if (y >= 0 && y < h)
      for (int x = 0; x < w; ++x) m_image(x, y) = m_rgbGrid;
  }
}

// Maps data levels across and grey levels upwards, the negative extent turning the y axis over. At
// a height of 200 the largest grey level lies at pixel 10 and grey 0 at 200. Painting and both
// point conversions use this mapping, so a change here moves the line and its hit zones together.
void CHistogramWnd::PrepareDC(CDC& dc) const {
  const int w = std::max(1, ClientWidth());
  const int h = std::max(1, ClientHeight());
  const int a = std::max(1, static_cast<int>(0.95 * h));
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetViewportExt(w, a);
  dc.SetViewportOrg(0, h - a);
  dc.SetWindowOrg(m_iScrollPos, m_iGrayMax);
  dc.SetWindowExt(std::max(1, m_iPage), -std::max(1, m_iGrayMax));
}

CPoint CHistogramWnd::ClientToLogical(CPoint pt) const {
  // The one-pixel image only serves to carry a device context for the mapping; nothing is drawn on
  // it.
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  PrepareDC(dc);
  dc.DPtoLP(&pt);
  return pt;
}

CPoint CHistogramWnd::LogicalToClient(CPoint pt) const {
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  PrepareDC(dc);
  dc.LPtoDP(&pt);
  return pt;
}

void CHistogramWnd::DrawItem(CDC& dc, const RECT& rcItem) {
  const int w = rcItem.right - rcItem.left;
  const int h = rcItem.bottom - rcItem.top;
  if (w <= 0 || h <= 0 || !dc.GetImage()) return;
  QImage memory(w, h, QImage::Format_RGB32);
  memory.fill(Qt::black);
  const int iw = m_image.XLen(), ih = m_image.YLen();
  if (VolumeHistogram().IsValid() && w > 16 && h > 16 && m_bHasImage && iw * ih > 4) {
    // The image kit's bottom-up 24-bit picture, stretched into the rectangle.
    QImage picture(iw, ih, QImage::Format_RGB32);
    for (int y = 0; y < ih; ++y) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(ih - 1 - y));
      for (int x = 0; x < iw; ++x) {
        const RGBTRIPLE& p = m_image(x, y);
        line[x] = qRgb(p.rgbtRed, p.rgbtGreen, p.rgbtBlue);
      }
    }
    QPainter painter(&memory);
    painter.drawImage(QRect(0, 0, w, h), picture);
    // The painter must end before the overlay's device context draws on the same image, since Qt
    // allows one active painter per image.
    painter.end();
    if (m_iEditMode == kEditDensity && IsWindowEnabled()) {
      CDC memDC(&memory);
      DrawDensityOverlay(memDC);
    }
  }
  QPainter target(dc.GetImage());
  target.drawImage(rcItem.left, rcItem.top, memory);
}

void CHistogramWnd::DrawDensityOverlay(CDC& dc) {
  const CDensityConversion* pConv = Conversion();
  CImageFilters* pChain = Chain();
  if (!pConv || !pChain) return;
  const CDensityConversion& c = *pConv;
  PrepareDC(dc);
  // Convert mode 0 has a movable pivot, shown by a cross through it; HitTestDensity likewise
  // answers only in this mode.
  if (c.eConvertMode == 0) {
    dc.SetPen(PS_SOLID, 0, RGB(0, 255, 0));
    dc.MoveTo(c.iDataLevel, c.iMinGrayLevel);
    dc.LineTo(c.iDataLevel, c.iMaxGrayLevel);
    dc.MoveTo(c.iMinDataLevel, c.iGrayLevel);
    dc.LineTo(c.iMaxDataLevel, c.iGrayLevel);
  }
  const bool bContrast = pChain->m_contrast16.eFilterMethod != 0;
  dc.SetPen(PS_SOLID, 0, bContrast ? RGB(0, 0, 0) : RGB(255, 255, 255));
  const int x0 = std::max(m_iDataMin, c.iMinDataLevel + 1);
  int end = std::min(c.iMaxDataLevel, m_iDataMax);
  dc.MoveTo(x0, c.DataToGray(x0));
  // Traces the line level by level. A rising line stops at the first level that reaches the top
  // grey; a falling one starts there, so the pen moves along without drawing until the grey drops
  // below it.
  for (int x = x0; x < end; ++x) {
    const int g = c.DataToGray(x);
    if (g < c.iMaxGrayLevel) {
      dc.LineTo(x, g);
    } else if (c.fSlope > 0) {
      dc.LineTo(x, g);
      end = x;
      break;
    } else {
      dc.MoveTo(x, g);
    }
  }
  const std::vector<unsigned short>& table = pChain->m_contrast16.table;
  if (bContrast && table.size() > 1 && end > x0) {
    // Grey levels per table step, used to scale both into and out of the table. With 256 entries
    // and a top grey of 510 it is 2: grey 100 reads entry 50, and the entry's value is doubled for
    // plotting.
    const double s = static_cast<double>(c.iMaxGrayLevel) / static_cast<double>(table.size() - 1);
    std::vector<POINT> points;
    for (int x = x0; x < end; ++x) {
      const std::size_t index =
          std::min<std::size_t>(table.size() - 1, static_cast<std::size_t>(std::max(0, Round(c.DataToGray(x) / s))));
      points.push_back(POINT{x, Round(table[index] * s)});
    }
    dc.SetPen(PS_SOLID, 0, RGB(255, 255, 255));
    dc.Polyline(points.data(), static_cast<int>(points.size()));
  }
  // Puts the context back to plain pixels for whatever is drawn on it next.
  dc.SetMapMode(MM_TEXT);
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
}

// Expects a logical point. Zones overlap, so the order of the tests decides: pivot, line, grey
// band, data band, then the window edges.
int CHistogramWnd::HitTestDensity(CPoint pt) {
  const CDensityConversion* pConv = Conversion();
  if (!pConv || !IsWindowEnabled() || pConv->eConvertMode != 0) return kHitNone;
  const CDensityConversion& c = *pConv;
  const int w = ClientWidth(), h = ClientHeight();
  // The reach is 5 pixels or one per cent of the size, whichever is larger, so a control 1200 wide
  // gets 12. It is converted to levels below, which keeps it constant on screen at any zoom.
  const int hx = std::max(5, w / 100), hy = std::max(5, h / 100);
  const CPoint pivot = LogicalToClient(CPoint(c.iDataLevel, c.iGrayLevel));
  const CPoint lt = ClientToLogical(CPoint(pivot.x - hx, pivot.y - hy));
  const CPoint rb = ClientToLogical(CPoint(pivot.x + hx, pivot.y + hy));
  const RECT pivotRect = Normalised(RECT{lt.x, lt.y, rb.x, rb.y});
  if (InRect(pivotRect, pt)) return kHitPivot;
  // The line, in pixels.
  const int cc = static_cast<int>(c.iGrayLevel - c.iDataLevel * c.fSlope);
  const CPoint p0 = LogicalToClient(CPoint(0, cc));
  const CPoint p1 = LogicalToClient(CPoint(c.iMaxDataLevel, static_cast<int>(c.iMaxDataLevel * c.fSlope + cc)));
  // The distance to the line is measured in pixels, since data and grey levels have different
  // scales.
  const CPoint q = LogicalToClient(pt);
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 > 0.0) {
    const double qx = q.x - p0.x, qy = q.y - p0.y;
    // Position along the line, 0 at its start and 1 at the largest data level. Points before the
    // start miss; beyond 1 the extended line still counts.
    const double u = (qx * dx + qy * dy) / len2;
    if (std::abs(qx - u * dx) <= 2 * hx && std::abs(qy - u * dy) <= 2 * hy && u >= 0.0) return kHitLine;
  }
  const int halfH = (pivotRect.bottom - pivotRect.top) / 2;
  const int halfW = (pivotRect.right - pivotRect.left) / 2;
  if (pt.y >= c.iGrayLevel - halfH && pt.y <= c.iGrayLevel + halfH) return kHitGrayBand;
  if (pt.x >= c.iDataLevel - halfW && pt.x <= c.iDataLevel + halfW) return kHitDataBand;
  const int L = c.GetWindowLevelUnlimited();
  const int W = c.GetWindowWidthLimited();
  if (pt.x >= L - W / 2 - halfW && pt.x <= L - W / 2 + halfW) return kHitLowerEdge;
  if (pt.x >= L + W / 2 - halfW && pt.x <= L + W / 2 + halfW) return kHitUpperEdge;
  return kHitNone;
}

void CHistogramWnd::ApplyDensityDrag(CPoint p) {
  CDensityConversion* pConv = Conversion();
  if (!pConv) return;
  CDensityConversion& c = *pConv;
  switch (m_iDragCode) {
    case kHitDataBand: c.SetPivot(p.x, c.iGrayLevel); break;
    case kHitGrayBand: c.SetPivot(c.iDataLevel, p.y); break;
    case kHitLine: c.SetSlopeThroughPoint(p); break;
    case kHitPivot: c.SetPivot(p.x, p.y); break;
    case kHitLowerEdge: {
      const int L = c.GetWindowLevelUnlimited();
      if (p.x < L) {
        // Keeps the upper edge in place. With level 4000 and width 1000 it is at 4500; dragging
        // the lower edge to 3700 gives width 800 and level 4100. The test above stops the edge
        // from passing the level.
        const int e = std::abs(L + Round(c.GetWindowWidthLimited() * 0.5) - p.x);
        c.SetWindowLevel(p.x + Round(e * 0.5));
        c.SetWindowWidth(e);
      }
      break;
    }
    case kHitUpperEdge: {
      const int L = c.GetWindowLevelUnlimited();
      if (p.x > L) {
        // The mirror case: the lower edge stays at 3500, and dragging the upper one to 4700 gives
        // width 1200 and level 4100.
        const int lo = L - Round(c.GetWindowWidthLimited() * 0.5);
        const int e = std::abs(p.x - lo);
        c.SetWindowLevel(lo + Round(e * 0.5));
        c.SetWindowWidth(e);
      }
      break;
    }
    default: break;
  }
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_UPDATE_CONTROLS, 0, 0);
  // A wParam of 0 marks a change still in progress; EndDensityDrag posts 1 when it is finished.
  PostDeferredMessage(m_pDocument ? m_pDocument->GetMainWnd() : nullptr, WMU_UPDATE_HISTOGRAM, 0,
                      reinterpret_cast<LPARAM>(pConv));
}

// Called from button release and from loss of focus, so the first call ends the drag and later
// ones return at once; the final update goes out once per drag.
void CHistogramWnd::EndDensityDrag() {
  if (m_iDragCode == 0) return;
  if (GetCapture() == this) ReleaseCapture();
  m_iDragCode = 0;
  // Quick drawing is switched off before the final update is posted, so that images are drawn in
  // full for it.
  if (m_pDocument) m_pDocument->SetInteractiveAdjustment(FALSE);
  Invalidate(TRUE);
  PostDeferredMessage(m_pDocument ? m_pDocument->GetMainWnd() : nullptr, WMU_UPDATE_HISTOGRAM, 1,
                      reinterpret_cast<LPARAM>(Conversion()));
}

void CHistogramWnd::SetCursorForCode(int iCode) {
  switch (iCode) {
    case kHitDataBand:
    case kHitLowerEdge:
    case kHitUpperEdge: ::SetCursor(m_hSizeWE); break;
    case kHitGrayBand: ::SetCursor(m_hSizeNS); break;
    case kHitLine: ::SetCursor(m_hHand); break;
    case kHitPivot: ::SetCursor(m_hSizeAll); break;
    default: ::SetCursor(m_hDefault); break;
  }
}

void CHistogramWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  if (!VolumeHistogram().IsValid()) return COwnerDrawStatic::OnLButtonDown(nFlags, point);
  if (m_iEditMode != kEditDensity) return VOIButtonDown(point);
  // Holding the focus lets OnKillFocus end a drag that is interrupted; the capture below keeps the
  // moves coming when the mouse is outside the control.
  SetFocus();
  const int code = HitTestDensity(ClientToLogical(point));
  SetCursorForCode(code);
  if (code == kHitNone) return;
  m_iDragCode = code;
  if (m_pDocument) m_pDocument->SetInteractiveAdjustment(TRUE);
  SetCapture();
}

void CHistogramWnd::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_bTrackingMouse) {
    m_bTrackingMouse = true;
    SetFocus();
  }
  if (!VolumeHistogram().IsValid()) return COwnerDrawStatic::OnMouseMove(nFlags, point);
  if (m_iEditMode != kEditDensity) return VOIMouseMove(nFlags, point);
  const CPoint logical = ClientToLogical(point);
  if (m_iDragCode == 0) {
    SetCursorForCode(HitTestDensity(logical));
    return;
  }
  // The kind of drag is fixed at the press, so passing over another zone changes neither the
  // cursor nor what is dragged.
  SetCursorForCode(m_iDragCode);
  ApplyDensityDrag(logical);
}

void CHistogramWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  if (!VolumeHistogram().IsValid()) {
    // The histogram may have become invalid after the press, so the capture is given back even
    // then.
    if (GetCapture() == this) ReleaseCapture();
    return COwnerDrawStatic::OnLButtonUp(nFlags, point);
  }
  if (m_iEditMode != kEditDensity) return VOIButtonUp();
  EndDensityDrag();
  ::SetCursor(m_hDefault);
}

// Losing the focus finishes a drag in either mode just as releasing the button would.
void CHistogramWnd::OnKillFocus(CWnd* pNewWnd) {
  COwnerDrawStatic::OnKillFocus(pNewWnd);
  if (m_iEditMode == kEditDensity)
    EndDensityDrag();
  else if (m_iActiveVOI >= 0)
    VOIButtonUp();
}

void CHistogramWnd::OnMouseLeave() {
  m_bTrackingMouse = false;
  if (GetFocus() == this) {
    if (CWnd* pParent = GetParent()) pParent->SetFocus();
    // Neither mode's release uses the point, so any value will do. If the focus change has already
    // ended the drag, this finds nothing left to finish.
    OnLButtonUp(0, CPoint(0, 0));
  }
  ClearVOIDrag();
}

BOOL CHistogramWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  if (!VolumeHistogram().IsValid()) return COwnerDrawStatic::OnMouseWheel(nFlags, zDelta, pt);
  const double notches = zDelta / 120.0;
  if (nFlags & MK_CONTROL) {
    const int oldPage = m_iPage, oldPos = m_iScrollPos;
    // With Ctrl held, a wheel notch forward takes 80 levels off the page, so 8000 becomes 7920,
    // and a notch back adds them.
    SetPage(m_iPage - Round(80 * notches), FALSE);
    // A larger page may reach past the end of the data, so the position is limited again for the
    // new page.
    m_iScrollPos = std::clamp(m_iScrollPos, 0, std::max(0, m_iDataMax - m_iDataMin + 1 - m_iPage));
    COwnerDrawStatic::SetScrollPos(SB_HORZ, m_iScrollPos, TRUE);
    if (m_iPage != oldPage || m_iScrollPos != oldPos) NotifyScrollInfo();
    return TRUE;
  }
  if (m_iEditMode != kEditDensity) {
    VOIWheel(notches);
    return TRUE;
  }
  // A small turn can round to nothing: a quarter notch with a step of 1 gives 0 and leaves the
  // window alone.
  const int d = m_pDocument ? Round(notches * m_pDocument->GetWindowLevelStep()) : 0;
  if (d != 0) {
    if (CDensityConversion* pConv = Conversion()) {
      pConv->SetWindowLevel(pConv->GetWindowLevelUnlimited() + d);
      Chain()->NotifyViews(TRUE);
    }
  }
  return TRUE;
}

void CHistogramWnd::OnHScroll(UINT nSBCode, UINT nPos) {
  int pos = m_iScrollPos;
  switch (nSBCode) {
    case SB_LINELEFT: pos -= 8; break;
    case SB_LINERIGHT: pos += 8; break;
    case SB_PAGELEFT: pos -= m_iPage; break;
    case SB_PAGERIGHT: pos += m_iPage; break;
    case SB_THUMBTRACK: pos = static_cast<int>(nPos); break;
    default: return;
  }
  // The last page ends at the last level: 8000 levels with a page of 2000 allow positions 0 to
  // 6000. If the limited position is unchanged, the parent hears nothing.
  pos = std::clamp(pos, 0, std::max(0, m_iDataMax - m_iDataMin + 1 - m_iPage));
  if (pos == m_iScrollPos) return;
  m_iScrollPos = pos;
  COwnerDrawStatic::SetScrollPos(SB_HORZ, pos, TRUE);
  NotifyScrollInfo();
}

void CHistogramWnd::NotifyScrollInfo() {
  SCROLLINFO si;
  COwnerDrawStatic::GetScrollInfo(SB_HORZ, &si, SIF_ALL);
  // Must be sent, not posted: the parent gets a pointer to a local structure that is gone once
  // this method returns.
  if (CWnd* pParent = GetParent()) pParent->SendMessage(WMU_UPDATE_SCROLLINFO, reinterpret_cast<WPARAM>(&si), 0);
}

void CHistogramWnd::OnSize(UINT nType, int cx, int cy) {
  COwnerDrawStatic::OnSize(nType, cx, cy);
  if (nType != SIZE_RESTORED && nType != SIZE_MAXIMIZED) return;
  // The picture is made for one size in pixels, so a new size needs a new rendering. A minimised
  // window is left alone by the test above.
  if (cx > 16 && cy > 16) Redraw();
  Invalidate(TRUE);
  UpdateWindow();
}
