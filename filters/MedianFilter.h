// Median filters in place on a CArray2D: every output is the median of unfiltered values (the
// input is copied first). Radius r writes the pixels at least r from every edge with the middle of
// the (2r + 1)^2 sorted window values; the others keep their values; r = 0 changes nothing.
// Radius 1 takes the exact 3 x 3 path MedianFilter3x3, which sorts each column triple once per
// row. The radius must not be negative. Both return the image.
#pragma once
#include "rendering/volume/Array2D.h"

template <class T>
CArray2D<T>& MedianFilter3x3(CArray2D<T>& image);

template <class T>
CArray2D<T>& MedianFilter(CArray2D<T>& image, int radius);
