// Picture comparison for the window tests.
#pragma once
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

// "" for pictures of one size whose pixels differ by at most `tolerance` in every channel, else
// where the first difference lies.
inline std::string FirstDifference(const QImage& a, const QImage& b, int tolerance = 0) {
  if (a.size() != b.size()) return "sizes differ";
  const auto near = [tolerance](QRgb p, QRgb q) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(static_cast<int>((p >> shift) & 255) - static_cast<int>((q >> shift) & 255)) > tolerance) return false;
    return true;
  };
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (!near(a.pixel(x, y), b.pixel(x, y))) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08X against %08X", x, y, a.pixel(x, y), b.pixel(x, y));
        return text;
      }
  return "";
}
