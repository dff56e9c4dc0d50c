// Text images: a text drawn in the system's fixed-pitch font at twice its size into a 2D array
// (CFontImage), and a pen that stamps such a text into another array (CPenA2d).
#pragma once
#include <string>

#include "rendering/volume/Array2D.h"

template <class T>
class CFontImage : public CArray2D<T> {
 public:
  // 0xFF for bytes, 0x8000 for 16-bit elements.
  static constexpr T kInk = sizeof(T) == 1 ? T(0xFF) : T(0x8000);

  // Draws the text (ANSI code page) with ranges 0..2W-1 x 0..2H-1 for a text extent of W x H
  // pixels; every element is kInk or 0, the text upright with y growing upward. An empty text
  // gives the one-element zero array.
  void SetText(const std::string& strText);
};

template <class T>
class CPenA2d {
 public:
  explicit CPenA2d(CArray2D<T>* pTarget = nullptr, T tLevel = 0) : m_pTarget(pTarget), m_tLevel(tLevel) {}
  virtual ~CPenA2d() = default;

  // Stamps the text with its left edge at column x and its rows directly below row y, only onto
  // target elements not above the pen's level and only inside the target.
  void DrawText(int x, int y, const std::string& strText);

  CArray2D<T>* m_pTarget;
  T m_tLevel;
};

extern template class CFontImage<unsigned char>;
extern template class CFontImage<unsigned short>;
extern template class CPenA2d<unsigned char>;
extern template class CPenA2d<unsigned short>;
