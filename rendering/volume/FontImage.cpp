/*
 * Turns a rendered text into an array by doubling each pixel to a 2 x 2 block and flipping the
 * rows, and copies the inked elements into a target array. DrawText builds a temporary image
 * through SetText on each call, so no image is kept between stamps.
 */
#include "rendering/volume/FontImage.h"

#include <limits>

#include "platform/font/Font.h"
#include "platform/text/Text.h"

template <class T>
void CFontImage<T>::SetText(const std::string& strText) {
  plat::TextBitmap bitmap;
  plat::RenderFixedText(plat::CodePageToWide(strText, plat::CP_ACP), bitmap);
  const int w = bitmap.width, h = bitmap.height;
  if (w <= 0 || h <= 0) {
    this->SetBounds(0, 0, 0, 0);
    this->Fill(T{});
    return;
  }
  this->SetBounds(0, 2 * w - 1, 0, 2 * h - 1);
  this->Fill(T{});
  for (int i = 0; i < h; ++i)
    for (int k = 0; k < w; ++k) {
      const T v = bitmap.ink[static_cast<std::size_t>(i) * w + k] ? kInk : T{};
      // With h = 10, bitmap row 0 fills y = 19 and 18, and row 9 fills y = 1 and 0.
      for (int dy = 1; dy <= 2; ++dy) {
        (*this)(2 * k, 2 * h - 2 * i - dy) = v;
        (*this)(2 * k + 1, 2 * h - 2 * i - dy) = v;
      }
    }
}

template <class T>
void CPenA2d<T>::DrawText(int x, int y, const std::string& strText) {
  if (!m_pTarget) return;
  CFontImage<T> image;
  if (!strText.empty()) image.SetText(strText);
  const int X = image.XLen(), Y = image.YLen();
  // The image placed at x..x+X-1, y-2*(Y/2) .. +Y-1 (its elements stay where they are).
  const long long x0 = x, y0 = static_cast<long long>(y) - 2LL * (Y / 2);
  // Positions are computed in 64 bits so that x or y near the int limits cannot overflow; elements
  // beyond int range are dropped.
  constexpr long long kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  for (int j = 0; j < Y; ++j) {
    const long long v = y0 + j;
    if (v < kMin || v > kMax) continue;
    for (int k = 0; k < X; ++k) {
      const long long u = x0 + k;
      const T value = image(k, j);
      if (value == T{} || u < kMin || u > kMax) continue;
      const int ui = static_cast<int>(u), vi = static_cast<int>(v);
      // With level 0, ink lands only on elements that are still 0.
      if (m_pTarget->GetSafe(ui, vi) <= m_tLevel && m_pTarget->IsInside(ui, vi)) (*m_pTarget)(ui, vi) = value;
    }
  }
}

template class CFontImage<unsigned char>;
template class CFontImage<unsigned short>;
template class CPenA2d<unsigned char>;
template class CPenA2d<unsigned short>;
