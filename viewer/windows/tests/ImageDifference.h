// Picture comparison for the window tests.
#pragma once
#include <QImage>

#include <cstdio>
#include <string>

// "" for pictures of one size and pixels, else where the first difference lies.
inline std::string FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): %08X against %08X", x, y, a.pixel(x, y), b.pixel(x, y));
        return text;
      }
  return "";
}
