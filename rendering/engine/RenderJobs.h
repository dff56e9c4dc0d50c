// Pieces the slice and panorama jobs share: the name of a queued render job and the 8-bit form of
// a 16-bit image for the debug bitmaps.
#pragma once
#include <string>

#include "rendering/volume/Array2D.h"

// prefix + the performance counter (the millisecond tick count when there is no counter).
std::string RenderJobName(const char* prefix);

// The image (with samples) in bytes of the same bounds, its smallest value usMin at 0 and its
// largest usMax at 255 (single precision, truncated; a flat image all 0).
CArray2D<unsigned char> StretchedGreyImage(const CArray2D<unsigned short>& image, int& usMin, int& usMax);
