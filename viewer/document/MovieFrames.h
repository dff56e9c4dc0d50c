// The frames of a finished rotation movie as the document exports them. A frame is the movie's
// device-independent bitmap: BI_RGB with 24 or 32 bits per pixel (blue, green, red[, unused]),
// rows padded to four bytes, the bottom row first for a positive height and the top row first
// for a negative one. MakeMovieFrameImage turns it into rows from top to bottom without padding:
// red, green, blue (24 bits) in colour, else one grey byte per pixel, (306 R + 601 G + 117 B) / 1024
// truncated. False, with the image empty, for another format, a zero or oversized size, or fewer
// bytes than the rows need. Pure functions of their arguments; any thread.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/bitmaptypes.h"

struct CMovieFrameImage {
  int iWidth = 0;
  int iHeight = 0;
  int iBitsPerPixel = 0;           // 24 or 8
  std::vector<std::uint8_t> bits;  // iWidth x iHeight x iBitsPerPixel / 8 bytes
};

bool MakeMovieFrameImage(const BITMAPINFOHEADER& format, std::string_view dib, bool bColour, CMovieFrameImage& image);
