// Drawing the airway box as a user does: the slices' lines dragged with the mouse and the box
// clicked out on a slice window, at points of the volume.
#pragma once
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/xyz/XYZView.h"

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

// The task of the airway tests: 100 x 100 x 75 mm in 0.5 mm voxels, as large as the analysis asks.
inline demo::PhantomOptions AirwayTask() {
  demo::PhantomOptions o;
  o.nx = 200, o.ny = 200, o.nz = 150, o.voxel = 0.5;
  return o;
}

// The angle the library shows the phantom turned by, in radians.
inline const double kTurn = demo::kAntiAliasAngleDegrees * std::numbers::pi / 180.0;

// A point of the phantom's frame (mm about the field's centre across, from the floor up) in the
// volume (mm from its first voxel).
inline C3DVectorD VolumePoint(const demo::PhantomOptions& o, const C3DVectorD& p) {
  C3DVectorD v(0, 0, p.z);
  demo::PhantomToVolume(o, p.x, p.y, v.x, v.y);
  return v;
}

// A volume point in the phantom's frame: the way back of VolumePoint.
inline C3DVectorD PhantomPoint(const demo::PhantomOptions& o, const C3DVectorD& v) {
  C3DVectorD p(0, 0, v.z);
  demo::VolumeToPhantom(o, v.x, v.y, p.x, p.y);
  return p;
}

// The volume's centre (mm from its first voxel).
inline C3DVectorD VolumeCentre(const demo::PhantomOptions& o) {
  return {o.nx * o.voxel / 2, o.ny * o.voxel / 2, o.nz * o.voxel / 2};
}

// The air column's axis in the volume at a height above the floor.
inline C3DVectorD ColumnAxis(const demo::PhantomOptions& o, double z) {
  double ax = 0, ay = 0;
  demo::CDentalPhantom(o).AirwayCentre(z, ax, ay);
  return VolumePoint(o, C3DVectorD(ax, ay, z));
}

// Whether the XYZ slices show full-resolution pictures and every render asked for has come.
inline bool SlicesSettled(CXYZView& xyz) {
  return xyz.GetSellanDoc() && apptest::ShowsFullPictures(*xyz.GetSellanDoc(), {xyz.m_pWndZ, xyz.m_pWndX, xyz.m_pWndY});
}

// Where the XYZ slices stand, for a failure's message.
inline std::string SlicesState(CXYZView& xyz, const C3DVectorD& v) {
  std::ostringstream os;
  const C3DVectorD lines = xyz.m_pWndZ->GetCursorVolumePoint();
  os << "the Z window's lines cross at (" << lines.x << ", " << lines.y << ") mm, the X slice lies at "
     << xyz.m_pWndX->m_slicePlane.GetCenterMM().x << " mm, the Y slice at " << xyz.m_pWndY->m_slicePlane.GetCenterMM().y
     << " mm (wanted " << v.x << ", " << v.y << "); full resolution Z " << xyz.m_pWndZ->m_slicePlane.bHighResolution
     << ", X " << xyz.m_pWndX->m_slicePlane.bHighResolution << ", Y " << xyz.m_pWndY->m_slicePlane.bHighResolution;
  return os.str();
}

// The XYZ tab's X and Y slices dragged through a volume point with the Z window's lines, each drag
// once the slices have settled, each awaited until the slice lies there. Empty when both arrived,
// else where they are.
inline std::string PlaceSlicesOn(CXYZView& xyz, const C3DVectorD& v) {
  const auto settled = [&] {
    if (!apptest::PumpUntil([&] { return SlicesSettled(xyz); })) return false;
    QCoreApplication::processEvents();
    return SlicesSettled(xyz);
  };
  if (!xyz.m_pWndZ || !xyz.m_pWndX || !xyz.m_pWndY) return "the XYZ tab has no slice windows";
  if (!settled()) return "the XYZ slices do not settle: " + SlicesState(xyz, v);
  DragLineTo(*xyz.m_pWndZ, true, ClientOf(*xyz.m_pWndZ, v).x);
  if (!apptest::PumpUntil([&] { return std::abs(xyz.m_pWndX->m_slicePlane.GetCenterMM().x - v.x) < 1.0; }) || !settled())
    return "after the vertical line's drag " + SlicesState(xyz, v);
  DragLineTo(*xyz.m_pWndZ, false, ClientOf(*xyz.m_pWndZ, v).y);
  if (!apptest::PumpUntil([&] { return std::abs(xyz.m_pWndY->m_slicePlane.GetCenterMM().y - v.y) < 1.0; }) || !settled())
    return "after the horizontal line's drag " + SlicesState(xyz, v);
  return {};
}

// The box around the column on the airway tab's X slice, once that slice lies on the column in
// full resolution: `half` mm either side of the axis along the slice (`fore`), from `bottom` to
// `top` mm above the floor. False when the slice did not come.
inline bool ClickBoxAroundColumn(CPosBitmapWnd& x, const C3DVectorD& axis, const C3DVectorD& fore, double half = 16,
                                 double bottom = 15, double top = 50) {
  if (!apptest::PumpUntil([&] {
        return x.HasImage() && x.m_slicePlane.bHighResolution && std::abs(x.m_slicePlane.GetCenterMM().x - axis.x) < 1.0;
      }))
    return false;
  apptest::PumpFor(std::chrono::milliseconds(300));
  ClickBox(x, ClientOf(x, C3DVectorD(axis.x, axis.y, bottom) - fore * half),
           ClientOf(x, C3DVectorD(axis.x, axis.y, top) + fore * half));
  return true;
}

// Where the drawn box (mm about the volume's centre along the axes of the attitude it was drawn
// in, as the marking record keeps it) projects in a 3D window: the window's view is a parallel
// projection along its attitude's fore axis, seen with its up axis up (so fore x up points right),
// the point of interest (voxels) at the picture's centre and tan(fov / 2) x the eye distance
// (voxels) from there to either side.
struct BoxProjection {
  BoxProjection(const std::vector<C3DVectorD>& points, const CAttitude& drawn, const CAttitude& view,
                const CRect& image, double dFovDegrees, double dVoxelMM)
      : m_box{points[0].x, points[1].x, points[2].y, points[3].y, points[4].z, points[5].z},
        m_axes{drawn.v3dright, drawn.v3dfore, drawn.v3dup},
        m_view(view),
        m_right(view.v3dfore.Cross(view.v3dup).Normalized()),
        m_image(image),
        m_voxelsPerPixel(2 * std::tan(dFovDegrees * std::numbers::pi / 360) * view.fDistanceToEye / image.Width()),
        m_voxel(dVoxelMM) {}
  // Whether the line of sight through the pixel passes through the box widened by the margin (mm).
  bool Through(int x, int y, double margin) const {
    const double sx = (x + 0.5 - (m_image.left + m_image.right) / 2.0) * m_voxelsPerPixel;
    const double sy = ((m_image.top + m_image.bottom) / 2.0 - (y + 0.5)) * m_voxelsPerPixel;
    const C3DVectorD start = (m_view.v3dpoi + m_right * sx + m_view.v3dup * sy - m_view.v3dvolumeCenter) * m_voxel;
    double lo = -1e300, hi = 1e300;
    for (int k = 0; k < 3; ++k) {
      const double s = start.Dot(m_axes[k]), d = m_view.v3dfore.Dot(m_axes[k]);
      const double a = m_box[2 * k] - margin, b = m_box[2 * k + 1] + margin;
      if (std::abs(d) < 1e-9) {
        if (s < a || s > b) return false;
        continue;
      }
      lo = std::max(lo, std::min((a - s) / d, (b - s) / d));
      hi = std::min(hi, std::max((a - s) / d, (b - s) / d));
    }
    return lo <= hi;
  }

 private:
  double m_box[6];
  C3DVectorD m_axes[3];
  CAttitude m_view;
  C3DVectorD m_right;
  CRect m_image;
  double m_voxelsPerPixel, m_voxel;
};

}  // namespace airwaybox
