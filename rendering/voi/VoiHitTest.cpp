/*
 * Turns a VOI's opacity curve into a polyline and tests a mouse position against its corners, its
 * segments and the area below it. CMultiVOI::HitTest builds the outline once and runs the three
 * tests on it independently. They rely on the outline's order from the low to the high data limit,
 * which fixes both the numbers returned and which side of a segment is the inner one.
 */
#include "rendering/voi/VoiHitTest.h"

#include <algorithm>
#include <cmath>

#include "rendering/voi/VolumeOfInterest.h"

int CHitOnPoints::HitTest(float x, float y) const {
  const float tx2 = m_tx * m_tx;
  const float ty2 = m_ty * m_ty;
  for (std::size_t i = 0; i < m_points.size(); ++i) {
    const float dx = m_points[i].x - x;
    const float dy = m_points[i].y - y;
    // The ellipse equation multiplied by tx2 * ty2, so nothing is divided and a zero tolerance
    // compares against 0 and fails. With tx 10 and ty 0.1, an offset of 6 and 0.05 gives 0.36 +
    // 0.25 = 0.61 < 1, a hit.
    if (ty2 * dx * dx + tx2 * dy * dy < tx2 * ty2) return static_cast<int>(i) + 1;
  }
  return 0;
}

int CHitOnLine::HitTest(float x, float y) const {
  if (m_points.empty() || m_tx == 0.0f || m_ty == 0.0f) return 0;
  for (std::size_t k = 0; k + 1 < m_points.size(); ++k) {
    const float dx = (m_points[k + 1].x - m_points[k].x) / m_tx;
    const float dy = (m_points[k + 1].y - m_points[k].y) / m_ty;
    // Clipping can make two corners coincide; such a segment has no direction and would divide by
    // 0 below. It still keeps its number.
    if (dx == 0.0f && dy == 0.0f) continue;
    const float qx = (x - m_points[k].x) / m_tx;
    const float qy = (y - m_points[k].y) / m_ty;
    const float len2 = dx * dx + dy * dy;
    const float len = std::sqrt(len2);
    const float t = (qx * dx + qy * dy) / len;
    const float cross = qx * dy - qy * dx;
    if (t >= 0.0f && t <= len && cross * cross / len2 < 1.0f) return static_cast<int>(k) + 1;
  }
  return 0;
}

int CHitOnArea::HitTest(float x, float y) const {
  if (m_points.empty() || m_tx == 0.0f || m_ty == 0.0f || y < 0.0f) return 0;
  for (std::size_t k = 0; k + 1 < m_points.size(); ++k) {
    // The sign test below keeps the side under a segment, so a baseline segment would reject every
    // point above it.
    if (m_points[k].y == 0.0f && m_points[k + 1].y == 0.0f) continue;
    const float dx = (m_points[k + 1].x - m_points[k].x) / m_tx;
    const float dy = (m_points[k + 1].y - m_points[k].y) / m_ty;
    if (dx == 0.0f && dy == 0.0f) continue;
    if (((x - m_points[k].x) / m_tx) * dy - ((y - m_points[k].y) / m_ty) * dx < 0.0f) return 0;
  }
  return 1;
}

std::vector<CVOIPointF> CVOI2::GetOpacityCurveOutline() const {
  const float lo = static_cast<float>(iCtValueMin);
  const float hi = static_cast<float>(iCtValueMax);
  const int L = iWindowLevel;
  const int W = iWindowWidth;
  const float op = fOpacity;
  auto f = [](int v) { return static_cast<float>(v); };
  switch (iOpacityCurveType) {
    case RightUp:
      return {{lo, 0}, {f(std::max(iCtValueMin, L)), 0}, {f(std::min(L + W, iCtValueMax)), op},
              {f(std::min(L + W, iCtValueMax)), 0}, {hi, 0}};
    case LeftUp:
      return {{lo, 0}, {f(std::max(iCtValueMin, L - W)), 0}, {f(std::max(iCtValueMin, L - W)), op},
              {f(std::min(L, iCtValueMax)), 0}, {hi, 0}};
    case Trapezoid: {
      // Half the plateau: width 200 and sharpness 0.5 give 100 / 2 = 50 on either side of the
      // level.
      const int k = static_cast<int>(static_cast<float>(W) * fWindowSharpness) / 2;
      return {{lo, 0}, {f(std::max(iCtValueMin, L - W / 2)), 0}, {f(L - k), op}, {f(L + k), op},
              {f(std::min(L + W / 2, iCtValueMax)), 0}, {hi, 0}};
    }
    case RIGHT_UP_FAULT:
      return {{lo, 0}, {f(std::max(iCtValueMin, L)), 0}, {f(std::min(L + W, iCtValueMax)), op}, {hi, op}};
    case LEFT_UP_FAULT:
      return {{lo, op}, {f(std::max(iCtValueMin, L - W)), op}, {f(std::min(L, iCtValueMax)), 0}, {hi, 0}};
    default:
      return {};
  }
}

CVOIHitRecord CMultiVOI::HitTest(int index, float x, float y, float tx, float ty) const {
  CVOIHitRecord record;
  if (index < 0 || static_cast<std::size_t>(index) >= m_vois.size()) return record;
  const CVOI2& voi = m_vois[static_cast<std::size_t>(index)];
  const std::vector<CVOIPointF> outline = voi.GetOpacityCurveOutline();
  record.iPoint = CHitOnPoints(outline, tx, ty).HitTest(x, y);
  record.iSegment = CHitOnLine(outline, tx, ty).HitTest(x, y);
  record.iInside = CHitOnArea(outline, tx, ty).HitTest(x, y);
  // Outlines have 4 to 6 points depending on the type, so point and segment numbers can only be
  // read together with it.
  record.iCurveType = voi.iOpacityCurveType;
  return record;
}
