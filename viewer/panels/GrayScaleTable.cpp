/*
 * Fills a colour table with a grey ramp across a window given by centre and width, and with fixed
 * colours on both sides.
 */
#include "viewer/panels/GrayScaleTable.h"

#include <algorithm>
#include <cstdlib>

namespace {

// a × b / c rounded to nearest, halves away from zero, in 64 bits.
int MulDivRound(int a, int b, int c) {
  // Adding half the divisor rounds: 1 × 255 / 2 becomes (255 + 1) / 2 = 128. c must not be 0.
  const long long p = static_cast<long long>(a) * b;
  const long long q = std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2;
  const long long r = q / std::llabs(static_cast<long long>(c));
  return static_cast<int>(((p < 0) != (c < 0)) ? -r : r);
}

}  // namespace

CGrayScaleTable::CGrayScaleTable(int nEntries)
    : CLUTCtrl(nEntries), m_iWindowWidth(m_table.XLen()), m_iWindowCenter(m_table.XLen() / 2) {}

void CGrayScaleTable::Build(BOOL bRedraw) {
  const int n = m_table.XLen();
  const COLORREF low = m_bShowUnderflow ? m_crUnderflow : RGB(0, 0, 0);
  const COLORREF high = m_bShowOverflow ? m_crOverflow : RGB(255, 255, 255);
  const int f = std::max(0, std::min(n, m_iWindowCenter - m_iWindowWidth / 2));
  const int g = std::max(0, std::min(n, m_iWindowCenter + m_iWindowWidth / 2));
  for (int i = 0; i < f; ++i) m_table(i) = m_bInverted ? high : low;
  // At least 1, to keep the divisor valid. Centre 128 and width 100 in 256 entries give f = 78, g
  // = 178, q = 100; entry 177 gets 252.
  const int q = g - f >= 2 ? g - f : 1;
  for (int i = f; i < g; ++i) {
    const unsigned k = static_cast<unsigned>(m_bInverted ? MulDivRound(q + f - i, 255, q) : MulDivRound(i - f, 255, q)) & 0xFF;
    m_table(i) = RGB(k, k, k);
  }
  for (int i = std::max(f, g); i < n; ++i) m_table(i) = m_bInverted ? low : high;
  if (bRedraw) Invalidate(TRUE);
}
