/*
 * Computes weighting windows over inclusive index ranges. The 1D class evaluates one formula per
 * index; the 2D class builds a 1D window for each axis and combines the two.
 */
#include "filters/FftWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

template <class T>
void CFftWindow1D<T>::Create(int first, int last, int type) {
  this->SetBounds(first, last);
  this->Fill(T{});
  const double pi = std::numbers::pi;
  // The distance between the end indices, not their number, so both ends are hit exactly: Hann
  // over 0 .. 4 gives 0, 0.5, 1, 0.5, 0.
  const double n = static_cast<double>(last) - first;
  for (int i = first; i <= last; ++i) {
    const double k = static_cast<double>(i) - first;
    double value;
    switch (type) {
      case 0:
        value = 1.0;
        break;
      case 1:
        value = n == 0 ? 1.0 : 0.5 - 0.5 * std::cos(2 * pi * k / n);
        break;
      case 2:
        value = n == 0 ? 1.0 : 0.54 - 0.46 * std::cos(2 * pi * k / n);
        break;
      case 3:
        value = n == 0 ? 1.0 : 0.42 - 0.5 * std::cos(2 * pi * k / n) + 0.08 * std::cos(4 * pi * k / n);
        break;
      case 4: {
        // The angle runs from -pi/2 to pi/2 about the centre, so the ends are about 0.64, not 0;
        // the test below avoids 0 / 0 at the centre.
        const float a = n == 0 ? 0.0f
                               : (static_cast<float>(i) - static_cast<float>(first + last) / 2.0f) *
                                     static_cast<float>(pi) / static_cast<float>(n);
        value = a == 0.0f ? 1.0 : std::sin(a) / a;
        break;
      }
      default:
        return;
    }
    (*this)(i) = static_cast<T>(value);
  }
}

template <class T>
void CFftWindow2D<T>::Create(int xFirst, int xLast, int yFirst, int yLast, int type) {
  this->SetBounds(xFirst, xLast, yFirst, yLast);
  this->Fill(T{});
  // The types here start at Hann, hence the + 1 when they are passed to the 1D windows.
  if (type < 0 || type > 2) return;
  CFftWindow1D<T> wx, wy;
  wx.Create(xFirst, xLast, type + 1);
  wy.Create(yFirst, yLast, type + 1);
  for (int y = yFirst; y <= yLast; ++y)
    for (int x = xFirst; x <= xLast; ++x) (*this)(x, y) = std::sqrt(std::max(T{}, wx(x) * wy(y)));  // Blackman's ends round below 0
}

template class CFftWindow1D<float>;
template class CFftWindow2D<float>;
