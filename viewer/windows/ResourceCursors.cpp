#include "viewer/windows/ResourceCursors.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

namespace {

constexpr int kSize = 32;

// White strokes with a black outline, so the cursor shows on dark and light images.
void Stroke(QPainter& p, const QPainterPath& path) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// An arrow head at the point, pointing along the angle (degrees, y down).
void ArrowHead(QPainterPath& path, QPointF tip, double degrees) {
  const double a = degrees * M_PI / 180.0;
  for (double side : {150.0, -150.0}) {
    const double b = a + side * M_PI / 180.0;
    path.moveTo(tip);
    path.lineTo(tip + QPointF(6 * std::cos(b), 6 * std::sin(b)));
  }
}

QImage Draw(int iResource) {
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  switch (iResource) {
    case kCursorRotate:  // a circular arrow
      path.arcMoveTo(QRectF(6, 6, 20, 20), 60);
      path.arcTo(QRectF(6, 6, 20, 20), 60, 280);
      ArrowHead(path, QPointF(21, 7.3), -60);
      break;
    case kCursorRoll:  // a half circle with arrows at both ends
      path.arcMoveTo(QRectF(4, 8, 24, 24), 160);
      path.arcTo(QRectF(4, 8, 24, 24), 160, -140);
      ArrowHead(path, QPointF(4.7, 15.9), 110);
      ArrowHead(path, QPointF(27.3, 15.9), 70);
      break;
    case kCursorPan:  // four arrows
      path.moveTo(16, 3), path.lineTo(16, 29), path.moveTo(3, 16), path.lineTo(29, 16);
      ArrowHead(path, QPointF(16, 3), -90), ArrowHead(path, QPointF(16, 29), 90);
      ArrowHead(path, QPointF(3, 16), 180), ArrowHead(path, QPointF(29, 16), 0);
      break;
    case kCursorZoom:  // a lens with an up and down arrow beside it
      path.addEllipse(QRectF(3, 3, 16, 16));
      path.moveTo(17, 17), path.lineTo(24, 24);
      path.moveTo(28, 6), path.lineTo(28, 26);
      ArrowHead(path, QPointF(28, 6), -90), ArrowHead(path, QPointF(28, 26), 90);
      break;
    case kCursorMove:  // a small square with an arrow out of each side
      path.addRect(QRectF(13, 13, 6, 6));
      path.moveTo(16, 3), path.lineTo(16, 10), path.moveTo(16, 22), path.lineTo(16, 29);
      path.moveTo(3, 16), path.lineTo(10, 16), path.moveTo(22, 16), path.lineTo(29, 16);
      ArrowHead(path, QPointF(16, 3), -90), ArrowHead(path, QPointF(16, 29), 90);
      ArrowHead(path, QPointF(3, 16), 180), ArrowHead(path, QPointF(29, 16), 0);
      break;
    case kCursorMagnify:  // a lens with a plus
      path.addEllipse(QRectF(3, 3, 18, 18));
      path.moveTo(19, 19), path.lineTo(28, 28);
      path.moveTo(8, 12), path.lineTo(16, 12), path.moveTo(12, 8), path.lineTo(12, 16);
      break;
    case kCursorSculpt:  // a circle with a cross hair
      path.addEllipse(QRectF(6, 6, 20, 20));
      path.moveTo(16, 1), path.lineTo(16, 10), path.moveTo(16, 22), path.lineTo(16, 31);
      path.moveTo(1, 16), path.lineTo(10, 16), path.moveTo(22, 16), path.lineTo(31, 16);
      break;
    case kCursorMeasure:  // a cross hair with ticks along its arms
      path.moveTo(16, 2), path.lineTo(16, 30), path.moveTo(2, 16), path.lineTo(30, 16);
      for (double t : {6.0, 11.0, 21.0, 26.0})
        path.moveTo(t, 14), path.lineTo(t, 18), path.moveTo(14, t), path.lineTo(18, t);
      break;
    case kCursorDraw:  // a pencil writing at the lower left
      path.moveTo(3, 29), path.lineTo(6, 21), path.lineTo(25, 2), path.lineTo(30, 7);
      path.lineTo(11, 26), path.closeSubpath();
      path.moveTo(6, 21), path.lineTo(11, 26);
      break;
    case kCursorErase:  // a slanted eraser block
      path.moveTo(4, 20), path.lineTo(16, 8), path.lineTo(28, 20), path.lineTo(16, 32 - 0.5);
      path.closeSubpath();
      path.moveTo(10, 14), path.lineTo(22, 26);
      break;
    default:  // the snapshot: a camera
      path.addRoundedRect(QRectF(4, 10, 24, 16), 3, 3);
      path.addEllipse(QRectF(11, 13, 10, 10));
      path.moveTo(11, 10), path.lineTo(13, 6), path.lineTo(19, 6), path.lineTo(21, 10);
      break;
  }
  Stroke(p, path);
  return image;
}

// Each image is drawn once: the views load their cursors again on many updates. Cursors are made
// on the GUI thread only.
const QImage& Drawn(int iResource) {
  static std::map<int, QImage> images;
  auto it = images.find(iResource);
  if (it == images.end()) it = images.emplace(iResource, Draw(iResource)).first;
  return it->second;
}

}  // namespace

QImage ResourceCursorImage(int iResource) {
  switch (iResource) {
    case kCursorRotate:
    case kCursorRoll:
    case kCursorPan:
    case kCursorZoom:
    case kCursorMove:
    case kCursorMagnify:
    case kCursorSculpt:
    case kCursorSnapshot:
    case kCursorMeasure:
    case kCursorErase:
    case kCursorDraw: return Drawn(iResource);
    default: return {};
  }
}

HCURSOR LoadResourceCursor(int iResource) {
  const QImage image = ResourceCursorImage(iResource);
  if (image.isNull()) return LoadCursor(nullptr, IDC_ARROW);
  const auto id = static_cast<std::uintptr_t>(iResource);
  // The pencil writes at its tip, the lens cursors point with the lens centre, the others with
  // their middle.
  if (iResource == kCursorDraw) return CreateImageCursor(image, 3, 29, id);
  const bool bLens = iResource == kCursorZoom || iResource == kCursorMagnify;
  return CreateImageCursor(image, bLens ? 11 : 16, bLens ? 11 : 16, id);
}
