/*
 * Draws in the manner of a Windows device context on a QImage. Coordinates arrive in logical units
 * and LPtoDP turns them into pixels; lines, rectangles and paths then gather their pixels in a
 * Coverage, which Apply merges into the image under the raster operation and the clip region. Text
 * and picture copies go through a QPainter instead and follow the clip but no raster operation. A
 * path runs from BeginPath through EndPath to one call that draws it or turns it into a region and
 * so uses it up. CRgn wraps a QRegion for clipping.
 */
#include "platform/ui/gdi/DC.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// num / den rounded to nearest, halves away from zero, held to 32 bits; den != 0.
__int128 RoundDivWide(__int128 num, __int128 den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Adds half a divisor before dividing, with both sides doubled to stay whole: 5 / 2 becomes (10
  // + 2) / 4 = 3. Integer division cuts toward zero, so a negative numerator is rounded as its
  // positive twin: -5 / 2 gives -3.
  return num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
}

std::int64_t RoundDiv(__int128 num, __int128 den) {
  const __int128 q = RoundDivWide(num, den);
  constexpr __int128 lo = std::numeric_limits<std::int32_t>::min();
  constexpr __int128 hi = std::numeric_limits<std::int32_t>::max();
  // Returned in 64 bits, so a caller can take the absolute value of the lowest 32-bit number
  // without overflow.
  return static_cast<std::int64_t>(std::clamp(q, lo, hi));
}

// Scales the distance from one origin and adds the other. From origin 100 and extent 200 to origin
// 0 and extent 100, the value 150 gives 50 * 100 / 200 = 25. fromExt must not be 0, which the
// extent setters see to.
LONG MapCoord(LONG v, LONG fromOrg, LONG fromExt, LONG toOrg, LONG toExt) {
  const __int128 offset = static_cast<__int128>(v) - fromOrg;
  // The origin is added before the result is held to 32 bits.
  const __int128 mapped = RoundDivWide(offset * toExt, fromExt) + toOrg;
  constexpr __int128 lo = std::numeric_limits<LONG>::min();
  constexpr __int128 hi = std::numeric_limits<LONG>::max();
  return static_cast<LONG>(std::clamp(mapped, lo, hi));
}

// Swaps red and blue, since a COLORREF keeps red in its low byte and a QRgb keeps blue there:
// 0x0000FF becomes 0xFF0000. The top byte is dropped.
std::uint32_t RgbOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
COLORREF ColorRefOf(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }

// Lowers A to Z alone and leaves other letters as they are. The keys of the face table must be
// written in lower case, or they would not be found.
std::wstring Folded(const std::wstring& s) {
  std::wstring out(s);
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return out;
}

}  // namespace

namespace plat::ui {

QString SubstituteFace(const std::wstring& windowsFace) {
  struct Entry {
    const wchar_t* windows;
    const char* debian;
  };
  // The array size must equal the number of rows: a missing row would leave null pointers for the
  // search below to compare with.
  static constexpr std::array<Entry, 21> kTable{{
      {L"", "Liberation Sans"},
      {L"arial", "Liberation Sans"},
      {L"helvetica", "Liberation Sans"},
      {L"ms sans serif", "Liberation Sans"},
      {L"ms shell dlg", "Liberation Sans"},
      {L"ms shell dlg 2", "Liberation Sans"},
      {L"tahoma", "Liberation Sans"},
      {L"segoe ui", "Liberation Sans"},
      {L"times new roman", "Liberation Serif"},
      {L"century", "Liberation Serif"},
      {L"courier new", "Liberation Mono"},
      {L"ms ui gothic", "IPAPGothic"},
      {L"ms pgothic", "IPAPGothic"},
      {L"ms gothic", "IPAGothic"},
      {L"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF", "IPAGothic"},  // the MS Gothic of Japanese systems
      {L"meiryo", "IPAPGothic"},
      {L"meiryo ui", "IPAPGothic"},
      {L"yu gothic", "IPAPGothic"},
      {L"consolas", "DejaVu Sans Mono"},
      {L"lucida console", "DejaVu Sans Mono"},
      {L"terminal", "DejaVu Sans Mono"},
  }};
  const std::wstring key = Folded(windowsFace);
  for (const Entry& e : kTable)
    if (key == e.windows) return QString::fromLatin1(e.debian);
  return QString::fromStdWString(windowsFace);
}

QFont FontFromLogFont(const LOGFONTW& logFont) {
  // The name field holds 32 characters and may lack an end mark when full, so the search stops at
  // its end.
  std::wstring face(logFont.lfFaceName, std::find(logFont.lfFaceName, logFont.lfFaceName + 32, L'\0'));
  QFont font(SubstituteFace(face));
  const int weight = logFont.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(logFont.lfWeight, 1, 1000);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(logFont.lfItalic != 0);
  font.setUnderline(logFont.lfUnderline != 0);
  font.setStrikeOut(logFont.lfStrikeOut != 0);
  // A negative height is the character size itself and needs no measuring.
  if (logFont.lfHeight < 0) {
    font.setPixelSize(-logFont.lfHeight);
  } else if (logFont.lfHeight > 0) {
    // A cell height: the character size that gives a cell of that height.
    font.setPixelSize(logFont.lfHeight);
    // The font is first measured at the wanted cell height and then scaled by the ratio: 20 wanted
    // and 23 measured give 20 * 20 / 23, rounded to 17 pixels.
    const int cell = QFontMetrics(font).ascent() + QFontMetrics(font).descent();
    if (cell > 0 && cell != logFont.lfHeight) {
      const int size = std::max<int>(1, static_cast<int>(RoundDiv(std::int64_t(logFont.lfHeight) * logFont.lfHeight, cell)));
      font.setPixelSize(size);
    }
  } else {
    font.setPixelSize(12);
  }
  return font;
}

std::uint32_t ApplyRop2(int rop2, std::uint32_t pen, std::uint32_t destination) {
  // The operation's number minus one is its truth table over (pen bit, destination bit).
  const std::uint32_t table = static_cast<std::uint32_t>(rop2 - 1) & 0xF;
  const std::uint32_t p = pen & 0xFFFFFF, d = destination & 0xFFFFFF, np = ~p & 0xFFFFFF,
                      nd = ~d & 0xFFFFFF;
  // Each table bit switches on one of the four pairings of pen and destination, for 24 bits at
  // once. R2_COPYPEN is 13, so its table is 1100 in binary and the pen remains; R2_NOT is 6, table
  // 0101, which gives the inverted destination.
  std::uint32_t r = 0;
  if (table & 1) r |= np & nd;
  if (table & 2) r |= np & d;
  if (table & 4) r |= p & nd;
  if (table & 8) r |= p & d;
  return r;
}

}  // namespace plat::ui

// Device pixels touched by one primitive, each kept once.
// The pixels of one primitive, each once. A primitive of few pixels keeps a list and removes
// repeats when it is read; past kSparseLimit pixels a mark per image pixel takes over, so a short
// line never clears a mask of the whole image.
class CDC::Coverage {
 public:
  Coverage(int width, int height) : m_width(width), m_height(height) {}
  // Points outside the image are dropped here, so callers may pass positions beyond its edges and
  // Apply can index without a check.
  void Add(std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    const std::size_t i = std::size_t(y) * m_width + std::size_t(x);
    // Non-empty marks mean the dense form is in use: repeats are refused at once and m_pixels
    // stays free of them.
    if (!m_marks.empty()) {
      if (m_marks[i]) return;
      m_marks[i] = 1;
      m_pixels.push_back(i);
      return;
    }
    m_pixels.push_back(i);
    m_bUnique = false;
    if (m_pixels.size() > kSparseLimit) Densify();
  }
  void AddRect(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
    // The edges are cut to the image before the loops, which keeps a huge rectangle from costing
    // more than the image has pixels. The right and bottom edges are excluded, and a reversed
    // rectangle adds nothing.
    l = std::max<std::int64_t>(l, 0);
    t = std::max<std::int64_t>(t, 0);
    r = std::min<std::int64_t>(r, m_width);
    b = std::min<std::int64_t>(b, m_height);
    for (std::int64_t y = t; y < b; ++y)
      for (std::int64_t x = l; x < r; ++x) Add(x, y);
  }
  // Every set pixel of a mask whose top-left corner lies at (left, top) of the image.
  void AddMask(const QImage& mask, int left, int top) {
    for (int y = 0; y < mask.height(); ++y) {
      // The mask has one byte per pixel, and a non-zero byte counts as set.
      const uchar* row = mask.constScanLine(y);
      for (int x = 0; x < mask.width(); ++x)
        if (row[x]) Add(std::int64_t(x) + left, std::int64_t(y) + top);
    }
  }
  const std::vector<std::size_t>& Pixels() const {
    // Repeats must go before Apply runs: under R2_NOT a pixel taken twice would return to its old
    // colour. The work is done on first reading, which is why a const method changes mutable
    // fields.
    if (!m_bUnique) {
      std::sort(m_pixels.begin(), m_pixels.end());
      m_pixels.erase(std::unique(m_pixels.begin(), m_pixels.end()), m_pixels.end());
      m_bUnique = true;
    }
    return m_pixels;
  }
  int Width() const { return m_width; }

 private:
  static constexpr std::size_t kSparseLimit = 4096;
  void Densify() {
    m_marks.assign(std::size_t(m_width) * m_height, 0);
    std::vector<std::size_t> unique;
    unique.reserve(m_pixels.size());
    for (const std::size_t i : m_pixels)
      if (!m_marks[i]) {
        m_marks[i] = 1;
        unique.push_back(i);
      }
    m_pixels.swap(unique);
    m_bUnique = true;
  }

  int m_width;
  int m_height;
  // Empty while the pixels are kept as a plain list, otherwise one byte per image pixel.
  std::vector<std::uint8_t> m_marks;
  mutable std::vector<std::size_t> m_pixels;
  mutable bool m_bUnique = true;
};

CDC::CDC(QImage* pImage) : m_pImage(pImage) {
  // Converts the caller's own image in place, because Apply and FillSolidRect write its rows as
  // 32-bit QRgb values. pImage must not be null.
  if (m_pImage->format() != QImage::Format_RGB32) *m_pImage = m_pImage->convertToFormat(QImage::Format_RGB32);
}

int CDC::SetMapMode(int mapMode) {
  if (mapMode != MM_TEXT && mapMode != MM_ISOTROPIC && mapMode != MM_ANISOTROPIC) return 0;
  const int previous = m_mapMode;
  m_mapMode = mapMode;
  // MM_TEXT means one pixel per unit, so the extents are reset; the origins stay.
  if (mapMode == MM_TEXT) {
    m_windowExt = CSize(1, 1);
    m_viewportExt = CSize(1, 1);
  }
  FixIsotropic();
  return previous;
}

CPoint CDC::SetWindowOrg(int x, int y) { return std::exchange(m_windowOrg, CPoint(x, y)); }
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(m_viewportOrg, CPoint(x, y)); }
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  return SetViewportOrg(m_viewportOrg.x + dx, m_viewportOrg.y + dy);
}

CSize CDC::SetWindowExt(int cx, int cy) {
  const CSize previous = m_windowExt;
  // MM_TEXT keeps its 1:1 scale, and an extent of 0 would later be a divisor. A refusal returns
  // the current extent, just as a success returns the old one.
  if (m_mapMode == MM_TEXT || cx == 0 || cy == 0) return previous;
  m_windowExt = CSize(cx, cy);
  FixIsotropic();
  return previous;
}

CSize CDC::SetViewportExt(int cx, int cy) {
  const CSize previous = m_viewportExt;
  if (m_mapMode == MM_TEXT || cx == 0 || cy == 0) return previous;
  m_viewportExt = CSize(cx, cy);
  FixIsotropic();
  return previous;
}

// Shrinks the viewport along the axis with the larger scale until both scales agree, and keeps its
// direction. A window of 100 x 100 with a viewport of 300 x 200 ends with 200 x 200. The shrunken
// extent replaces the one set, so setting the viewport before the window can give another result
// than the reverse order.
void CDC::FixIsotropic() {
  if (m_mapMode != MM_ISOTROPIC) return;
  const __int128 wx = std::abs(std::int64_t(m_windowExt.cx)), wy = std::abs(std::int64_t(m_windowExt.cy));
  const __int128 vx = std::abs(std::int64_t(m_viewportExt.cx)), vy = std::abs(std::int64_t(m_viewportExt.cy));
  // Compares vx / wx with vy / wy by cross products, which avoids rounding.
  if (vx * wy > vy * wx) {  // x has the larger scale
    // At least 1, since an extent of 0 would make DPtoLP divide by zero.
    const std::int64_t size = std::max<std::int64_t>(1, RoundDiv(wx * vy, wy));
    m_viewportExt.cx = static_cast<LONG>(m_viewportExt.cx < 0 ? -size : size);
  } else if (vx * wy < vy * wx) {
    const std::int64_t size = std::max<std::int64_t>(1, RoundDiv(wy * vx, wx));
    m_viewportExt.cy = static_cast<LONG>(m_viewportExt.cy < 0 ? -size : size);
  }
}

void CDC::LPtoDP(POINT* pPoints, int count) const {
  for (int i = 0; i < count; ++i) {
    pPoints[i].x = MapCoord(pPoints[i].x, m_windowOrg.x, m_windowExt.cx, m_viewportOrg.x, m_viewportExt.cx);
    pPoints[i].y = MapCoord(pPoints[i].y, m_windowOrg.y, m_windowExt.cy, m_viewportOrg.y, m_viewportExt.cy);
  }
}

// The inverse of LPtoDP except for rounding: at 2 pixels per unit, pixel 1 becomes unit 1, which
// maps back to pixel 2.
void CDC::DPtoLP(POINT* pPoints, int count) const {
  for (int i = 0; i < count; ++i) {
    pPoints[i].x = MapCoord(pPoints[i].x, m_viewportOrg.x, m_viewportExt.cx, m_windowOrg.x, m_windowExt.cx);
    pPoints[i].y = MapCoord(pPoints[i].y, m_viewportOrg.y, m_viewportExt.cy, m_windowOrg.y, m_windowExt.cy);
  }
}

// A RECT is four LONGs in the order of two POINTs, so its corners are mapped as points. A negative
// extent can reverse the edges, and callers that need them in order normalise afterwards.
void CDC::LPtoDP(RECT* pRect) const { LPtoDP(reinterpret_cast<POINT*>(pRect), 2); }
void CDC::DPtoLP(RECT* pRect) const { DPtoLP(reinterpret_cast<POINT*>(pRect), 2); }

int CDC::SetROP2(int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return std::exchange(m_rop2, rop2);
}

void CDC::SetPen(int style, int width, COLORREF color) {
  m_penStyle = style;
  m_penWidth = std::max(0, width);
  m_penColor = color;
}
void CDC::SetBrush(COLORREF color) {
  m_bBrush = true;
  m_brushColor = color;
}
void CDC::SetNullBrush() { m_bBrush = false; }
COLORREF CDC::SetTextColor(COLORREF color) { return std::exchange(m_textColor, color); }
UINT CDC::SetTextAlign(UINT align) { return std::exchange(m_textAlign, align); }
void CDC::SelectFont(const LOGFONTW& logFont) { m_logFont = logFont; }

CPoint CDC::MoveTo(int x, int y) {
  // An open path stores device points at once, so later mapping changes do not move it. m_position
  // stays logical in both cases.
  if (m_bPathOpen) {
    POINT p{x, y};
    LPtoDP(&p);
    m_path.moveTo(p.x, p.y);
  }
  return std::exchange(m_position, CPoint(x, y));
}

int CDC::DevicePenWidth() const {
  // Widths 0 and 1 ignore the scale; a width of 3 at 2 pixels per unit gives 6.
  if (m_penWidth <= 1) return 1;
  // A pen's width is a logical length along x.
  return static_cast<int>(std::max<std::int64_t>(
      1, std::abs(RoundDiv(std::int64_t(m_penWidth) * m_viewportExt.cx, m_windowExt.cx))));
}

void CDC::DeviceLine(Coverage& coverage, POINT from, POINT to) const {
  // A segment whose bounding box misses the image touches none of its pixels.
  if (std::max(from.x, to.x) < 0 || std::max(from.y, to.y) < 0 || std::min(from.x, to.x) >= m_pImage->width() ||
      std::min(from.y, to.y) >= m_pImage->height())
    return;
  std::int64_t x = from.x, y = from.y;
  const std::int64_t dx = std::abs(std::int64_t(to.x) - x), dy = -std::abs(std::int64_t(to.y) - y);
  const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
  std::int64_t err = dx + dy;
  const bool dotted = m_penStyle == PS_DOT;
  std::int64_t step = 0;
  // Bresenham's method; the loop stops on reaching the end point, which is not drawn. From (0,0)
  // to (3,1) it marks (0,0), (1,0) and (2,1).
  while (x != to.x || y != to.y) {
    // A dotted pen skips every second step, counted anew for each segment.
    if (!dotted || (step++ & 1) == 0) coverage.Add(x, y);
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void CDC::Apply(const Coverage& coverage, COLORREF color, int rop2) {
  const std::uint32_t pen = RgbOf(color);
  auto* bits = reinterpret_cast<QRgb*>(m_pImage->bits());
  // Pixel numbers are counted by the image width, while a row in memory may be padded; the stride
  // converts between the two.
  const std::size_t stride = std::size_t(m_pImage->bytesPerLine()) / sizeof(QRgb);
  const std::size_t width = std::size_t(coverage.Width());
  const std::vector<std::size_t>& pixels = coverage.Pixels();
  const auto apply = [&](auto index) {  // index: the pixel numbers' type, 32 bits when they fit
    const auto w = static_cast<decltype(index)>(width);
    if (m_bClip) {
      for (const std::size_t i : pixels) {
        const auto n = static_cast<decltype(index)>(i);
        const auto x = static_cast<LONG>(n % w), y = static_cast<LONG>(n / w);
        if (Clipped(x, y)) continue;
        QRgb& p = bits[std::size_t(y) * stride + std::size_t(x)];
        p = 0xFF000000u | plat::ui::ApplyRop2(rop2, pen, p);
      }
      return;
    }
    if (rop2 == R2_COPYPEN) {
      const QRgb value = 0xFF000000u | pen;
      for (const std::size_t i : pixels) {
        const auto n = static_cast<decltype(index)>(i);
        bits[std::size_t(n / w) * stride + n % w] = value;
      }
      return;
    }
    for (const std::size_t i : pixels) {
      const auto n = static_cast<decltype(index)>(i);
      QRgb& p = bits[std::size_t(n / w) * stride + n % w];
      p = 0xFF000000u | plat::ui::ApplyRop2(rop2, pen, p);
    }
  };
  // 32-bit pixel numbers are cheaper to divide on common processors; the wide type is taken for an
  // image with more pixels than they can count.
  if (width * std::size_t(m_pImage->height()) <= std::numeric_limits<std::uint32_t>::max())
    apply(std::uint32_t{0});
  else
    apply(std::size_t{0});
}

BOOL CDC::LineTo(int x, int y) {
  if (m_bPathOpen) {
    POINT p{x, y};
    LPtoDP(&p);
    if (m_path.elementCount() == 0) {
      POINT from = m_position;
      LPtoDP(&from);
      m_path.moveTo(from.x, from.y);
    }
    m_path.lineTo(p.x, p.y);
    m_position = CPoint(x, y);
    return TRUE;
  }
  const POINT points[2] = {m_position, CPoint(x, y)};
  const BOOL ok = Polyline(points, 2);
  // A thin pen leaves the end pixel undrawn, and the next LineTo starts on it.
  m_position = CPoint(x, y);
  return ok;
}

BOOL CDC::Polyline(const POINT* pPoints, int count) {
  if (count < 2) return FALSE;
  std::vector<POINT> device(pPoints, pPoints + count);
  LPtoDP(device.data(), count);
  if (m_bPathOpen) {
    m_path.moveTo(device[0].x, device[0].y);
    for (int i = 1; i < count; ++i) m_path.lineTo(device[std::size_t(i)].x, device[std::size_t(i)].y);
    return TRUE;
  }
  if (m_penStyle == PS_NULL) return TRUE;
  // One Coverage serves the whole line, so a pixel where segments cross is combined once.
  Coverage coverage(m_pImage->width(), m_pImage->height());
  const int width = DevicePenWidth();
  if (width <= 1) {
    for (int i = 0; i + 1 < count; ++i) DeviceLine(coverage, device[i], device[i + 1]);
  } else {
    // The mask covers the line's box widened by the pen, clipped to the image.
    std::int64_t left = device[0].x, top = device[0].y, right = left, bottom = top;
    for (const POINT& p : device) {
      left = std::min<std::int64_t>(left, p.x), right = std::max<std::int64_t>(right, p.x);
      top = std::min<std::int64_t>(top, p.y), bottom = std::max<std::int64_t>(bottom, p.y);
    }
    left = std::max<std::int64_t>(left - width - 1, 0);
    top = std::max<std::int64_t>(top - width - 1, 0);
    right = std::min<std::int64_t>(right + width + 2, m_pImage->width());
    bottom = std::min<std::int64_t>(bottom + width + 2, m_pImage->height());
    // The painter works on a mask the size of the cut box, so a wide line reaching far beyond the
    // image costs no more than the image itself.
    if (left < right && top < bottom) {
      QImage mask(int(right - left), int(bottom - top), QImage::Format_Grayscale8);
      mask.fill(0);
      QPainter painter(&mask);
      // Without antialiasing a mask byte is either clear or fully set, so no edge pixel is partly
      // covered.
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.translate(-double(left), -double(top));
      QPolygon polygon;
      for (const POINT& p : device) polygon << QPoint(p.x, p.y);
      painter.drawPolyline(polygon);
      painter.end();
      coverage.AddMask(mask, int(left), int(top));
    }
  }
  Apply(coverage, m_penColor, m_rop2);
  return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  CRect r(left, top, right, bottom);
  LPtoDP(&r);
  r.NormalizeRect();
  if (m_penStyle == PS_NULL) {
    // Without a pen the figure is one pixel narrower and lower.
    if (m_bBrush) {
      // A rectangle from 0 to 10 fills pixels 0 to 8.
      Coverage inside(m_pImage->width(), m_pImage->height());
      inside.AddRect(r.left, r.top, std::int64_t(r.right) - 1, std::int64_t(r.bottom) - 1);
      Apply(inside, m_brushColor, m_rop2);
    }
    return TRUE;
  }
  if (r.IsRectEmpty()) return TRUE;
  // The outline runs along the first and last row and column inside the rectangle; a wider pen is
  // centred on it.
  const int width = DevicePenWidth();
  // With width 4, lo is 1 and hi is 2: one pixel before the outline and two after it, so the extra
  // one lies to the right and below.
  const std::int64_t lo = (width - 1) / 2, hi = width - 1 - lo;
  const std::int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  // The four strips overlap at the corners; one Coverage makes sure these pixels are combined
  // once.
  Coverage ring(m_pImage->width(), m_pImage->height());
  ring.AddRect(l - lo, t - lo, rr + hi, t + 1 + hi);
  ring.AddRect(l - lo, b - 1 - lo, rr + hi, b + hi);
  ring.AddRect(l - lo, t - lo, l + 1 + hi, b + hi);
  ring.AddRect(rr - 1 - lo, t - lo, rr + hi, b + hi);
  Apply(ring, m_penColor, m_rop2);
  if (m_bBrush) {
    Coverage inside(m_pImage->width(), m_pImage->height());
    // Begins where the ring ends, so pen and brush share no pixel: from 0 to 10 with width 1 the
    // ring holds 0 and 9 and the brush 1 to 8.
    inside.AddRect(l + 1 + hi, t + 1 + hi, rr - 1 - lo, b - 1 - lo);
    Apply(inside, m_brushColor, m_rop2);
  }
  return TRUE;
}

void CDC::FillSolidRect(const RECT& rect, COLORREF color) {
  CRect r(rect);
  LPtoDP(&r);
  r.NormalizeRect();
  // A copy of one colour needs no coverage: the rectangle clipped to the image, row by row.
  const QRect image(0, 0, m_pImage->width(), m_pImage->height());
  // The corner points of a QRect are inclusive, hence the - 1 on the right and bottom edges.
  const QRect wanted = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).intersected(image);
  if (wanted.isEmpty()) return;
  // Writing rows directly bypasses Apply, so the clip has to be taken in here.
  const QRegion area = m_bClip ? m_clipRgn.intersected(wanted) : QRegion(wanted);
  const QRgb pen = 0xFF000000u | plat::ui::ApplyRop2(R2_COPYPEN, RgbOf(color), 0);
  for (const QRect& part : area)
    for (int y = part.top(); y <= part.bottom(); ++y)
      std::fill_n(reinterpret_cast<QRgb*>(m_pImage->scanLine(y)) + part.left(), part.width(), pen);
}

BOOL CDC::InvertRect(const RECT& rect) {
  CRect r(rect);
  LPtoDP(&r);
  r.NormalizeRect();
  Coverage coverage(m_pImage->width(), m_pImage->height());
  coverage.AddRect(r.left, r.top, r.right, r.bottom);
  // R2_NOT does not look at the pen colour, so 0 is passed; a second call on the same pixels
  // restores them.
  Apply(coverage, 0, R2_NOT);
  return TRUE;
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
  POINT p{x, y};
  LPtoDP(&p);
  // Outside the image nothing is written and CLR_INVALID tells the caller so.
  if (p.x < 0 || p.y < 0 || p.x >= m_pImage->width() || p.y >= m_pImage->height()) return CLR_INVALID;
  m_pImage->setPixel(p.x, p.y, 0xFF000000u | RgbOf(color));
  return RGB(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF CDC::GetPixel(int x, int y) const {
  POINT p{x, y};
  LPtoDP(&p);
  if (p.x < 0 || p.y < 0 || p.x >= m_pImage->width() || p.y >= m_pImage->height()) return CLR_INVALID;
  return ColorRefOf(m_pImage->pixel(p.x, p.y));
}

int CDC::SetBkMode(int mode) { return std::exchange(m_bkMode, mode); }

QFont CDC::DeviceFont() const {
  LOGFONTW device = m_logFont;
  // The absolute extents leave the sign of the height alone, which tells cell from character
  // height: -12 at 2 pixels per unit gives -24.
  device.lfHeight = static_cast<LONG>(RoundDiv(std::int64_t(m_logFont.lfHeight) * std::abs(m_viewportExt.cy),
                                               std::abs(m_windowExt.cy)));
  return plat::ui::FontFromLogFont(device);
}

CSize CDC::GetTextExtent(const std::wstring& text) const {
  const QFontMetrics metrics(DeviceFont());
  const int cx = metrics.horizontalAdvance(QString::fromStdWString(text));
  const int cy = metrics.height();
  return CSize(static_cast<int>(RoundDiv(std::int64_t(cx) * std::abs(m_windowExt.cx), std::abs(m_viewportExt.cx))),
               static_cast<int>(RoundDiv(std::int64_t(cy) * std::abs(m_windowExt.cy), std::abs(m_viewportExt.cy))));
}

namespace {

// The lines of a word-broken text laid out at the width: breaks at words (and inside a word too
// long for a line with DT_EDITCONTROL), at line feeds, tabs expanded with DT_EXPANDTABS to eight
// average characters; the height of all lines and the widest line.
struct WrappedText {
  // Kept with the sizes so that the drawing uses the same wrapping as the measuring.
  QTextOption option;
  int height = 0, width = 0;
};
WrappedText LayOutWrapped(const QString& text, const QFont& font, int width, UINT format, Qt::Alignment align) {
  WrappedText result;
  result.option.setAlignment(align);
  result.option.setWrapMode((format & DT_EDITCONTROL) ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                                      : QTextOption::WordWrap);
  if (format & DT_EXPANDTABS) result.option.setTabStopDistance(8.0 * QFontMetricsF(font).averageCharWidth());
  const QFontMetrics metrics(font);
  for (const QString& paragraph : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(result.option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(1, width));
      result.width = std::max(result.width, static_cast<int>(std::ceil(line.naturalTextWidth())));
      ++lines;
    }
    layout.endLayout();
    // An empty paragraph still takes one line, so a blank line in the text has its height.
    result.height += std::max(1, lines) * metrics.height();
  }
  return result;
}

}  // namespace

int CDC::DrawText(const std::wstring& text, RECT& rect, UINT format) {
  const QFont font = DeviceFont();
  const QFontMetrics metrics(font);
  QString qtext = QString::fromStdWString(text);
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) return DrawWrappedText(qtext, rect, format);
  // Without DT_SINGLELINE a line feed starts a new line.
  const bool bLines = !(format & DT_SINGLELINE) && qtext.contains(QLatin1Char('\n'));
  if (bLines) qtext.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Only measures: nothing is drawn, and the right and bottom edges move to fit the widest line
  // and the summed heights.
  if (format & DT_CALCRECT) {
    CSize extent(0, 0);
    for (const QString& line : bLines ? qtext.split(QLatin1Char('\n')) : QStringList{qtext}) {
      const CSize one = GetTextExtent(line.toStdWString());
      extent.cx = std::max(extent.cx, one.cx);
      extent.cy += one.cy;
    }
    rect.right = rect.left + extent.cx;
    rect.bottom = rect.top + extent.cy;
    return extent.cy;
  }
  CRect r(rect);
  LPtoDP(&r);
  r.NormalizeRect();
  // The text is shortened to a width in device pixels, so the rectangle has to be mapped first.
  if (format & (DT_WORD_ELLIPSIS | DT_END_ELLIPSIS))
    qtext = metrics.elidedText(qtext, Qt::ElideRight, std::max(0, r.Width()));
  int flags = bLines ? 0 : Qt::TextSingleLine;
  flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  if (format & DT_SINGLELINE)
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  else
    flags |= Qt::AlignTop;
  if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
  QPainter painter(m_pImage);
  painter.setFont(font);
  painter.setPen(QColor::fromRgb(RgbOf(m_textColor)));
  if (m_bClip) painter.setClipRegion(m_clipRgn);
  // The rectangle narrows an existing clip; without one it becomes the clip itself.
  if (!(format & DT_NOCLIP))
    painter.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()), m_bClip ? Qt::IntersectClip : Qt::ReplaceClip);
  painter.drawText(QRect(r.left, r.top, r.Width(), r.Height()), flags, qtext);
  const int lines = bLines ? static_cast<int>(qtext.count(QLatin1Char('\n'))) + 1 : 1;
  // The result is the height of the text in logical units, whatever part of it the clip let
  // through.
  return static_cast<int>(
      RoundDiv(std::int64_t(metrics.height()) * lines * std::abs(m_windowExt.cy), std::abs(m_viewportExt.cy)));
}

int CDC::DrawWrappedText(const QString& text, RECT& rect, UINT format) {
  const QFont font = DeviceFont();
  const Qt::Alignment align = ((format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignTop;
  CRect r(rect);
  LPtoDP(&r);
  r.NormalizeRect();
  const WrappedText wrapped = LayOutWrapped(text, font, r.Width(), format, align);
  const auto toLogicalY = [this](int cy) {
    return static_cast<int>(RoundDiv(std::int64_t(cy) * std::abs(m_windowExt.cy), std::abs(m_viewportExt.cy)));
  };
  if (format & DT_CALCRECT) {
    // The width stays (a line wider than it only where one word is); the height takes all lines.
    const int cx = static_cast<int>(RoundDiv(std::int64_t(std::max(r.Width(), wrapped.width)) * std::abs(m_windowExt.cx),
                                             std::abs(m_viewportExt.cx)));
    rect.right = rect.left + cx;
    rect.bottom = rect.top + toLogicalY(wrapped.height);
    return toLogicalY(wrapped.height);
  }
  QPainter painter(m_pImage);
  painter.setFont(font);
  painter.setPen(QColor::fromRgb(RgbOf(m_textColor)));
  if (m_bClip) painter.setClipRegion(m_clipRgn);
  if (!(format & DT_NOCLIP))
    painter.setClipRect(QRect(r.left, r.top, r.Width(), r.Height()), m_bClip ? Qt::IntersectClip : Qt::ReplaceClip);
  if (!(format & DT_EDITCONTROL)) {
    // The box is made tall enough for the whole text, so the clip alone decides what is cut off
    // below.
    painter.drawText(QRectF(r.left, r.top, r.Width(), std::max(r.Height(), wrapped.height)), text, wrapped.option);
    return toLogicalY(wrapped.height);
  }
  // As an edit control shows it: whole lines, one font height apart; a line that would not fit
  // below the ones drawn is left out (the first one is always drawn, clipped).
  const int lineHeight = QFontMetrics(font).height();
  int y = 0;
  bool bFull = false;
  for (const QString& paragraph : QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(wrapped.option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++lines) {
      line.setLineWidth(std::max(1, r.Width()));
      line.setPosition(QPointF(0, y + lines * lineHeight));
    }
    layout.endLayout();
    for (int i = 0; i < std::max(1, lines) && !bFull; ++i) {
      // With a height of 30 and lines of 14, lines start at 0 and 14; a third would end at 42 and
      // stops the drawing. The test on y lets the first line through even if it is too tall.
      if (y > 0 && y + lineHeight > r.Height()) {
        bFull = true;
        break;
      }
      if (i < layout.lineCount()) layout.lineAt(i).draw(&painter, QPointF(r.left, r.top));
      y += lineHeight;
    }
    if (bFull) break;
  }
  return toLogicalY(wrapped.height);
}

BOOL CDC::TextOut(int x, int y, const std::wstring& text) {
  const QFont font = DeviceFont();
  const QFontMetrics metrics(font);
  const QString qtext = QString::fromStdWString(text);
  POINT p{x, y};
  LPtoDP(&p);
  int dx = 0;
  const int advance = metrics.horizontalAdvance(qtext);
  // TA_CENTER contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM, so the
  // larger value has to be compared in full first.
  if ((m_textAlign & TA_CENTER) == TA_CENTER)
    dx = -advance / 2;
  else if (m_textAlign & TA_RIGHT)
    dx = -advance;
  // Qt places text by its baseline, so dy is the way from the reference point down to it.
  int dy = metrics.ascent();  // TA_TOP: the reference point is the cell's top
  if ((m_textAlign & TA_BASELINE) == TA_BASELINE)
    dy = 0;
  else if (m_textAlign & TA_BOTTOM)
    dy = -metrics.descent();
  QPainter painter(m_pImage);
  painter.setFont(font);
  painter.setPen(QColor::fromRgb(RgbOf(m_textColor)));
  if (m_bClip) painter.setClipRegion(m_clipRgn);
  painter.translate(p.x, p.y);
  // Turns about the reference point, since the translation came first. Escapement is in tenths of
  // a degree counter-clockwise and Qt turns clockwise, so 900 becomes -90.
  painter.rotate(-m_logFont.lfEscapement / 10.0);
  painter.drawText(dx, dy, qtext);
  return TRUE;
}

int CDC::SelectClipRgn(const RECT* pDeviceRect) {
  if (!pDeviceRect) {
    // No rectangle means no clip, which differs from an empty rectangle: that one clips everything
    // away.
    m_bClip = false;
    return SIMPLEREGION;
  }
  CRect r(*pDeviceRect);
  r.NormalizeRect();
  SetClip(r.IsRectEmpty() ? QRegion() : QRegion(r.left, r.top, r.Width(), r.Height()));
  return m_clip.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

namespace {
int RegionKind(const QRegion& region) {
  return region.isEmpty() ? NULLREGION : region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
QRegion Combined(const QRegion& a, const QRegion& b, int mode) {
  switch (mode) {
    case RGN_AND: return a.intersected(b);
    case RGN_OR: return a.united(b);
    case RGN_XOR: return a.xored(b);
    case RGN_DIFF: return a.subtracted(b);
    default: return a;
  }
}
}  // namespace

void CDC::SetClip(const QRegion& region) {
  m_bClip = true;
  m_clipRgn = region;
  const QRect box = region.boundingRect();
  // The right and bottom of a QRect are the last pixels inside, those of a CRect lie one past
  // them, hence the + 1.
  m_clip = box.isEmpty() ? CRect(0, 0, 0, 0) : CRect(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
  // For one rectangle or none the bounding box decides alone, which spares Clipped the region
  // test.
  m_bClipRect = region.rectCount() <= 1;
}

// Says whether a pixel is outside the clip; meaningful only while m_bClip is set, which Apply
// checks first.
bool CDC::Clipped(LONG x, LONG y) const {
  if (x < m_clip.left || x >= m_clip.right || y < m_clip.top || y >= m_clip.bottom) return true;
  return !m_bClipRect && !m_clipRgn.contains(QPoint(x, y));
}

int CDC::SelectClipRgn(const CRgn* pRgn) {
  if (!pRgn) return SelectClipRgn(static_cast<const RECT*>(nullptr));
  if (!pRgn->GetSafeHandle()) return RGN_ERROR;
  // The region is stored by value, so later changes to pRgn leave the clip alone.
  SetClip(pRgn->Region());
  return RegionKind(m_clipRgn);
}

int CDC::ExtSelectClipRgn(const CRgn* pRgn, int mode) {
  if (mode == RGN_COPY) return SelectClipRgn(pRgn);
  // A null region is accepted with RGN_COPY alone, where it removes the clip. An error leaves the
  // clip unchanged.
  if (!pRgn || !pRgn->GetSafeHandle() || mode < RGN_AND || mode > RGN_DIFF) return RGN_ERROR;
  // Without a clip the whole image stands in as the region to combine with.
  const QRegion current = m_bClip ? m_clipRgn : QRegion(0, 0, m_pImage->width(), m_pImage->height());
  SetClip(Combined(current, pRgn->Region(), mode));
  return RegionKind(m_clipRgn);
}

int CDC::ExcludeClipRect(const RECT& rect) {
  CRect r(rect);
  LPtoDP(&r);
  r.NormalizeRect();
  const QRegion current = m_bClip ? m_clipRgn : QRegion(0, 0, m_pImage->width(), m_pImage->height());
  // An empty rectangle removes nothing, yet a clip is set from here on, if only to the image
  // bounds.
  SetClip(r.IsRectEmpty() ? current : current.subtracted(QRegion(r.left, r.top, r.Width(), r.Height())));
  return RegionKind(m_clipRgn);
}

int CDC::GetClipBox(RECT* pRect) const {
  CRect box = m_bClip ? m_clip : CRect(0, 0, m_pImage->width(), m_pImage->height());
  if (pRect) {
    // The clip is kept in device pixels and handed out in logical units.
    DPtoLP(&box);
    box.NormalizeRect();
    *pRect = box;
  }
  return box.IsRectEmpty() ? NULLREGION : SIMPLEREGION;
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  CRect r(left, top, right, bottom);
  r.NormalizeRect();
  SetRegion(r.IsRectEmpty() ? QRegion() : QRegion(r.left, r.top, r.Width(), r.Height()));
  return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* pRect) {
  return pRect ? CreateRectRgn(pRect->left, pRect->top, pRect->right, pRect->bottom) : FALSE;
}

BOOL CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
  CRect r(left, top, right, bottom);
  r.NormalizeRect();
  SetRegion(r.IsRectEmpty() ? QRegion() : QRegion(r.left, r.top, r.Width(), r.Height(), QRegion::Ellipse));
  return TRUE;
}

BOOL CRgn::CreateEllipticRgnIndirect(const RECT* pRect) {
  return pRect ? CreateEllipticRgn(pRect->left, pRect->top, pRect->right, pRect->bottom) : FALSE;
}

int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int mode) {
  // The target must already exist as a region; RGN_COPY does not need the second source.
  if (!m_bCreated || !pRgn1 || !pRgn1->m_bCreated || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  if (mode == RGN_COPY) {
    m_region = pRgn1->m_region;
  } else {
    if (!pRgn2 || !pRgn2->m_bCreated) return RGN_ERROR;
    // Combined builds a new region before the assignment, so the target may be one of its own
    // sources.
    m_region = Combined(pRgn1->m_region, pRgn2->m_region, mode);
  }
  return RegionKind(m_region);
}

BOOL CRgn::PtInRegion(int x, int y) const { return m_bCreated && m_region.contains(QPoint(x, y)) ? TRUE : FALSE; }

int CRgn::GetRgnBox(RECT* pRect) const {
  if (!m_bCreated) return RGN_ERROR;
  const QRect box = m_region.boundingRect();
  if (pRect)
    *pRect = box.isEmpty() ? CRect(0, 0, 0, 0) : CRect(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
  return RegionKind(m_region);
}

int CRgn::OffsetRgn(int dx, int dy) {
  if (!m_bCreated) return RGN_ERROR;
  m_region.translate(dx, dy);
  return RegionKind(m_region);
}

BOOL CRgn::DeleteObject() {
  const bool bWasCreated = m_bCreated;
  m_bCreated = false;
  m_region = QRegion();
  return bWasCreated ? TRUE : FALSE;
}

namespace {

// The pixels whose centres lie inside the filled path, as a mask over the box (device pixels).
QImage FillMask(const QPainterPath& path, const QRect& box) {
  QImage mask(box.width(), box.height(), QImage::Format_Grayscale8);
  mask.fill(0);
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  // Moves the corner of the box to the first pixel of the mask, so mask position (x, y) stands for
  // (box.left() + x, box.top() + y).
  painter.translate(-box.left(), -box.top());
  painter.drawPath(path);
  return mask;
}

}  // namespace

// Starts the one path a DC holds and drops any earlier one. Until EndPath, MoveTo, LineTo and
// Polyline add to it instead of drawing.
BOOL CDC::BeginPath() {
  m_path = QPainterPath();
  m_path.setFillRule(Qt::OddEvenFill);
  m_bPathOpen = true;
  m_bPathDone = false;
  m_bPathWidened = false;
  return TRUE;
}

BOOL CDC::EndPath() {
  if (!m_bPathOpen) return FALSE;
  m_bPathOpen = false;
  m_bPathDone = true;
  return TRUE;
}

BOOL CDC::AbortPath() {
  m_path = QPainterPath();
  m_bPathOpen = m_bPathDone = m_bPathWidened = false;
  return TRUE;
}

BOOL CDC::CloseFigure() {
  if (!m_bPathOpen) return FALSE;
  m_path.closeSubpath();
  return TRUE;
}

BOOL CDC::WidenPath() {
  if (!m_bPathDone) return FALSE;
  QPainterPathStroker stroker;
  // The path is already in device pixels, so the pen width must be too.
  stroker.setWidth(DevicePenWidth());
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath widened = stroker.createStroke(m_path);
  // The outline of a stroke can overlap itself, and the odd-even rule set by BeginPath would leave
  // holes there.
  widened.setFillRule(Qt::WindingFill);
  m_path = widened;
  m_bPathWidened = true;
  return TRUE;
}

BOOL CDC::PathToRegion(CRgn* pRgn) {
  if (!m_bPathDone || !pRgn) return FALSE;
  const QRect box = m_path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
  QRegion region;
  // Limits the mask to 2^28 pixels, for example 16384 x 16384; a larger box gives an empty region.
  if (box.width() > 0 && box.height() > 0 && std::int64_t(box.width()) * box.height() <= (std::int64_t(1) << 28)) {
    const QImage mask = FillMask(m_path, box);
    // Runs of set pixels, row by row: bands in the order QRegion::setRects wants.
    std::vector<QRect> runs;
    for (int y = 0; y < mask.height(); ++y) {
      const uchar* row = mask.constScanLine(y);
      for (int x = 0; x < mask.width();) {
        if (!row[x]) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < mask.width() && row[x]) ++x;
        // A row of 0 1 1 0 1 gives a run of 2 pixels at 1 and a run of 1 pixel at 4, each a
        // rectangle one pixel high.
        runs.emplace_back(box.left() + start, box.top() + y, x - start, 1);
      }
    }
    if (!runs.empty()) region.setRects(runs.data(), static_cast<int>(runs.size()));
  }
  pRgn->SetRegion(region);
  AbortPath();
  return TRUE;
}

void CDC::StrokeFigures(Coverage& coverage) const {
  if (m_penStyle == PS_NULL) return;
  const int width = DevicePenWidth();
  if (width <= 1) {
    POINT from{0, 0};
    for (int i = 0; i < m_path.elementCount(); ++i) {
      const QPainterPath::Element e = m_path.elementAt(i);
      const POINT to{static_cast<LONG>(std::lround(e.x)), static_cast<LONG>(std::lround(e.y))};
      // A move starts a new figure and draws nothing; another element is joined to the point
      // before it.
      if (!e.isMoveTo()) DeviceLine(coverage, from, to);
      from = to;
    }
    return;
  }
  const QRect box = m_path.boundingRect().toAlignedRect().adjusted(-width - 1, -width - 1, width + 2, width + 2)
                        .intersected(QRect(0, 0, m_pImage->width(), m_pImage->height()));
  if (box.isEmpty()) return;
  QImage mask(box.width(), box.height(), QImage::Format_Grayscale8);
  mask.fill(0);
  QPainter painter(&mask);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.translate(-box.left(), -box.top());
  painter.drawPath(m_path);
  painter.end();
  coverage.AddMask(mask, box.left(), box.top());
}

BOOL CDC::StrokePath() {
  if (!m_bPathDone) return FALSE;
  Coverage coverage(m_pImage->width(), m_pImage->height());
  StrokeFigures(coverage);
  Apply(coverage, m_penColor, m_rop2);
  AbortPath();
  return TRUE;
}

BOOL CDC::StrokeAndFillPath() {
  if (!m_bPathDone) return FALSE;
  QPainterPath closed = m_path;
  closed.closeSubpath();
  if (m_bBrush) {
    const QRect box = closed.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1)
                          .intersected(QRect(0, 0, m_pImage->width(), m_pImage->height()));
    if (!box.isEmpty()) {
      Coverage inside(m_pImage->width(), m_pImage->height());
      inside.AddMask(FillMask(closed, box), box.left(), box.top());
      Apply(inside, m_brushColor, m_rop2);
    }
  }
  // Every figure is closed for the stroke too.
  QPainterPath figures;
  for (int i = 0; i < m_path.elementCount(); ++i) {
    const QPainterPath::Element e = m_path.elementAt(i);
    if (e.isMoveTo()) {
      // Each later move first closes the figure before it; the last figure is closed after the
      // loop.
      if (i > 0) figures.closeSubpath();
      figures.moveTo(e.x, e.y);
    } else {
      figures.lineTo(e.x, e.y);
    }
  }
  figures.closeSubpath();
  // StrokeFigures reads m_path, so the closed figures have to be put there first.
  m_path = figures;
  Coverage outline(m_pImage->width(), m_pImage->height());
  StrokeFigures(outline);
  Apply(outline, m_penColor, m_rop2);
  AbortPath();
  return TRUE;
}

void CDC::Draw3dRect(const RECT& rect, COLORREF topLeft, COLORREF bottomRight) {
  const LONG x = rect.left, y = rect.top, cx = rect.right - rect.left, cy = rect.bottom - rect.top;
  // The far corners belong to bottomRight: for 10 x 10 units the top strip covers 0 to 8, while
  // the right column and the bottom row cover 0 to 9.
  FillSolidRect(CRect(x, y, x + cx - 1, y + 1), topLeft);
  FillSolidRect(CRect(x, y, x + 1, y + cy - 1), topLeft);
  FillSolidRect(CRect(x + cx - 1, y, x + cx, y + cy), bottomRight);
  FillSolidRect(CRect(x, y + cy - 1, x + cx, y + cy), bottomRight);
}

int CDC::SetStretchBltMode(int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(m_stretchMode, mode);
}

void CDC::CopyDevice(const QRect& target, const QImage& picture) {
  QPainter painter(m_pImage);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  if (m_bClip) painter.setClipRegion(m_clipRgn);
  painter.drawImage(target.topLeft(), picture);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, const CDC* pSrcDC, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(x, y, width, height, pSrcDC, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, const CDC* pSrcDC, int xSrc, int ySrc, int srcWidth,
                     int srcHeight, DWORD rop) {
  // Plain copying is the one operation supported; others fail before anything is drawn.
  if (!pSrcDC || rop != SRCCOPY) return FALSE;
  CRect target(x, y, x + width, y + height);
  LPtoDP(&target);
  CRect source(xSrc, ySrc, xSrc + srcWidth, ySrc + srcHeight);
  // The source rectangle is mapped by the source DC's own settings.
  pSrcDC->LPtoDP(&source);
  // Opposite directions of the two rectangles mirror the picture.
  const bool mirrorX = (target.right < target.left) != (source.right < source.left);
  const bool mirrorY = (target.bottom < target.top) != (source.bottom < source.top);
  // Comes after the mirror tests, which need the edges in their mapped order.
  target.NormalizeRect();
  source.NormalizeRect();
  if (target.IsRectEmpty() || source.IsRectEmpty()) return TRUE;
  // Takes its own copy of the pixels first, so a DC can copy onto itself with overlapping
  // rectangles.
  QImage picture = pSrcDC->m_pImage->copy(source.left, source.top, source.Width(), source.Height());
  if (mirrorX || mirrorY) picture = picture.mirrored(mirrorX, mirrorY);
  if (picture.size() != QSize(target.Width(), target.Height()))
    picture = picture.scaled(target.Width(), target.Height(), Qt::IgnoreAspectRatio,
                             m_stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation);
  CopyDevice(QRect(target.left, target.top, target.Width(), target.Height()), picture);
  return TRUE;
}

// A fixed 96 dots per inch on both axes; any other index gives 0.
int CDC::GetDeviceCaps(int index) const { return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0; }
