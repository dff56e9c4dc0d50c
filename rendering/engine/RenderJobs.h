// Pieces the slice and panorama jobs share: the name of a queued render job and the 8-bit form of
// a 16-bit image for the debug bitmaps.
#pragma once
#include <cstdint>
#include <string>

#include "rendering/volume/Array2D.h"

// The performance counter, or the millisecond tick count when there is no counter.
std::int64_t RenderJobNumber();
// prefix + the number; without one, prefix + RenderJobNumber().
std::string RenderJobName(const char* prefix, std::int64_t llNumber);
std::string RenderJobName(const char* prefix);

// The image (with samples) in bytes of the same bounds, its smallest value usMin at 0 and its
// largest usMax at 255 (single precision, truncated; a flat image all 0).
CArray2D<unsigned char> StretchedGreyImage(const CArray2D<unsigned short>& image, int& usMin, int& usMax);
