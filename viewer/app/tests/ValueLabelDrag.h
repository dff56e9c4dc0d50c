// A length's value label as a window shows it, for the tests that drag it: what the length from a
// to b added to the window's picture away from its line, found and counted against the picture
// before the length, and a left-button drag through the window's handlers.
#pragma once
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace apptest {

struct ValueLabelPicture {
  QPoint a, b;
  QImage empty;  // the window before the length

  bool NearTheLine(QPoint p) const {
    const QPointF d = b - a, q = p - a;
    const double t = std::clamp(QPointF::dotProduct(q, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
    const QPointF off = q - d * t;
    return std::hypot(off.x(), off.y()) < 8;
  }
  // Pixels of the area that the length changed away from its line.
  int Added(const QImage& picture, const QRect& area) const {
    int n = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), picture.height() - 1); ++y)
      for (int x = std::max(area.left(), 0); x <= std::min(area.right(), picture.width() - 1); ++x)
        n += picture.pixel(x, y) != empty.pixel(x, y) && !NearTheLine(QPoint(x, y)) ? 1 : 0;
    return n;
  }
  // The bounds of all such pixels: the value's box.
  QRect Find(const QImage& drawn) const {
    QRect label;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x)
        if (drawn.pixel(x, y) != empty.pixel(x, y) && !NearTheLine(QPoint(x, y))) label |= QRect(x, y, 1, 1);
    return label;
  }
};

// The left button pressed at `from`, moved to `to` in eight steps and let go there.
inline void DragWithLeftButton(QWidget* pWidget, QPoint from, QPoint to) {
  QTest::mousePress(pWidget, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 8; ++step) {
    const QPoint p = from + (to - from) * step / 8;
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(pWidget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pWidget, &move);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, to);
}

}  // namespace apptest
