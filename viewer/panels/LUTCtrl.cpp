/*
 * Shows a colour table as a horizontal strip. ColumnColors chooses one entry for each pixel
 * column, and DrawItem repeats that row over the item's height and copies it into the device
 * context's image. The enabled flag and the view range are read anew on every call, so the owner
 * sets them before a repaint.
 */
#include "viewer/panels/LUTCtrl.h"

#include <QImage>
#include <algorithm>

// Bounds are inclusive. A count below 1 still gives one black entry, so the table is not empty at
// the start.
CLUTCtrl::CLUTCtrl(int nEntries) : m_table(0, std::max(1, nEntries) - 1) {
  for (int i = 0; i < m_table.XLen(); ++i) m_table(i) = 0;
}

CLUTCtrl::~CLUTCtrl() = default;

void CLUTCtrl::SetColorTable(const COLORREF* pColors, int nCount) {
  if (!pColors || nCount <= 0) return;
  if (m_table.XLen() != nCount) m_table.SetBounds(0, nCount - 1);
  std::copy_n(pColors, nCount, &m_table(0));
}

std::vector<COLORREF> CLUTCtrl::ColumnColors(int nWidth) const {
  std::vector<COLORREF> colors(static_cast<std::size_t>(std::max(0, nWidth)), 0);
  if (!m_bEnabled || nWidth <= 0) return colors;
  const unsigned n = static_cast<unsigned>(m_table.XLen());
  long long first = 0;
  long long span = n;
  // The page is capped at the table size, but nPos is not checked here. With 256 entries, nPos 200
  // and nPage 128, the right part of the strip reaches index 256 and beyond, which the loop paints
  // black.
  if (m_viewRange.nPage != 0 && m_viewRange.nMin != m_viewRange.nMax) {
    first = m_viewRange.nPos;
    span = std::min<unsigned>(m_viewRange.nPage, n);
  }
  for (int i = 0; i < nWidth; ++i) {
    // Multiplying before dividing keeps the precision, and 64 bits keep the product from
    // overflowing. With first 64, span 128 and width 256, column 10 shows entry 64 + 1280 / 256 =
    // 69.
    const long long index = first + static_cast<long long>(i) * span / nWidth;
    colors[static_cast<std::size_t>(i)] = index >= 0 && index < n ? m_table(static_cast<int>(index)) : 0;
  }
  return colors;
}

void CLUTCtrl::DrawItem(CDC& dc, const RECT& rcItem) {
  const int w = rcItem.right - rcItem.left;
  const int h = rcItem.bottom - rcItem.top;
  if (w <= 0 || h <= 0 || !dc.GetImage()) return;
  QImage strip(w, h, QImage::Format_RGB32);
  const std::vector<COLORREF> colors = ColumnColors(w);
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colors[static_cast<std::size_t>(x)];
      line[x] = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    }
  }
  QImage& target = *dc.GetImage();
  // The copy is clipped at the target's right and bottom edges only, so left and top must not be
  // negative. Lines are written as QRgb, so the target needs 32-bit pixels.
  for (int y = 0; y < h && rcItem.top + y < target.height(); ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(target.scanLine(rcItem.top + y));
    for (int x = 0; x < w && rcItem.left + x < target.width(); ++x) dst[rcItem.left + x] = src[x];
  }
}
