// Drawing the airway box as a user does: the slices' lines dragged with the mouse and the box
// clicked out on a slice window, at points of the volume.
#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include "viewer/slices/PosBitmapWnd.h"

namespace airwaybox {

// Client point of a volume point (mm from the first voxel) in the window's slice.
inline CPoint ClientOf(const CPosBitmapWnd& wnd, const C3DVectorD& v) {
  const C3DVectorD p = wnd.m_slicePlane.VolumeToPlane(v);
  return wnd.PlaneMMToClient(C2DVectorD{p.x, p.y});
}

// Drags a line of the window, as the user does: the vertical one to the client column `to`, or
// the horizontal one to the client row `to`, pressed away from the other line.
inline void DragLineTo(CPosBitmapWnd& wnd, bool bVertical, int to) {
  QWidget* pWidget = wnd.GetWidget();
  const CPoint c = wnd.GetCursorClientPoint();
  const CRect image = wnd.GetImageRect();
  const int across = bVertical ? (c.y + 40 < image.bottom ? c.y + 40 : c.y - 40)
                               : (c.x + 40 < image.right ? c.x + 40 : c.x - 40);
  const int from = bVertical ? c.x : c.y;
  const auto at = [&](int along) { return bVertical ? QPoint(along, across) : QPoint(across, along); };
  QTest::mousePress(pWidget, Qt::LeftButton, {}, at(from));
  for (int k = 1; k <= 8; ++k) {
    const QPoint p = at(from + (to - from) * k / 8);
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(pWidget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pWidget, &move);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, at(to));
}

// The box from one corner to the other with the airway tool: a click, a move, a click and a
// double click that ends it.
inline void ClickBox(CPosBitmapWnd& wnd, CPoint start, CPoint end) {
  QWidget* pWidget = wnd.GetWidget();
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(start.x, start.y));
  QTest::mouseMove(pWidget, QPoint(end.x, end.y));
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(end.x, end.y));
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, QPoint(end.x, end.y));
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(end.x, end.y));
}

}  // namespace airwaybox
