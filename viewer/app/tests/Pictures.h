// Comparisons of the program's pictures as tests grab them: pixels that changed between two grabs
// (by colour, by any channel or by grey), pixels near a colour, a part's mean grey, and a grab
// kept for a look.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <string>

namespace apptest {

// How far two colours lie apart: their channels' differences summed.
inline int ColourDistance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Pixels of the rectangle whose colour lies more than the tolerance (ColourDistance) apart in the
// two grabs; with no tolerance, every pixel that differs at all.
inline int ChangedPixels(const QImage& a, const QImage& b, const QRect& rect, int tolerance = 0) {
  int changed = 0;
  const QRect r = rect.intersected(a.rect()).intersected(b.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) changed += ColourDistance(a.pixel(x, y), b.pixel(x, y)) > tolerance;
  return changed;
}

// Of two grabs: pixels with a channel that lies more than the tolerance apart in them; one more
// than the first grab has when their sizes differ.
inline int ChangedChannelPixels(const QImage& a, const QImage& b, int tolerance = 0) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int changed = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      changed += std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                 std::abs(qBlue(p) - qBlue(q)) > tolerance;
    }
  return changed;
}

// Pixels of the rectangle whose grey lies more than the tolerance apart in the two grabs.
inline int ChangedGreyPixels(const QImage& a, const QImage& b, const QRect& rect, int tolerance) {
  int changed = 0;
  const QRect r = rect.intersected(a.rect()).intersected(b.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      changed += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > tolerance;
  return changed;
}
// The same over two whole grabs, every pixel of the first when their sizes differ.
inline int ChangedGreyPixels(const QImage& a, const QImage& b, int tolerance) {
  return a.size() != b.size() ? a.width() * a.height() : ChangedGreyPixels(a, b, a.rect(), tolerance);
}

// Pixels of the rectangle whose colour lies within `within` (ColourDistance) of the colour.
inline int PixelsNear(const QImage& image, const QRect& rect, QRgb colour, int within) {
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += ColourDistance(image.pixel(x, y), colour) < within;
  return n;
}

// Mean grey of the rectangle.
inline double MeanGrey(const QImage& image, const QRect& rect) {
  double sum = 0;
  int n = 0;
  const QRect r = rect.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) sum += qGray(image.pixel(x, y)), ++n;
  return n ? sum / n : 0;
}

// A picture kept for a look, as `name` in the folder ORVELLA_SCREENSHOT_DIR names when it names one.
inline void KeepPicture(const QImage& picture, const std::string& name) {
  if (const QByteArray dir = qgetenv("ORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
    picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + QString::fromStdString(name));
}

}  // namespace apptest
