/*
 * Makes a closed, measurable polygon out of the open vertex list of CLine2D. Drawing and hit
 * testing append a copy of the first vertex only for the duration of the base call, while a shape
 * drag keeps that copy from BeginMoveShape until EndTrack or a new drag removes it. UpdateLabel
 * computes the area into m_dValue, and both profile methods do nothing more than clear the mean
 * and deviation unless that area is positive, so it has to run first. The profile methods share
 * ComputeRegion, which collects the pixels inside the outline and derives mean, deviation and
 * histogram.
 */
#include "viewer/model/AnnotationPolygon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/text/NumberText.h"
#include "viewer/model/PolygonOutline.h"
#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CAnnotationPolygon, CLine2D, 0)

namespace {

constexpr std::size_t kPolygonGreyBins = 7999;
constexpr std::size_t kPolygonColourBins = 255;

// Brings an angle difference into (−π, π].
double PolygonWrapHalf(double angle) {
  // An angle of 3π/2 becomes −π/2, the shorter turn in the other direction; −π itself becomes π.
  constexpr double kPi = std::numbers::pi;
  while (angle > kPi) angle -= 2 * kPi;
  while (angle <= -kPi) angle += 2 * kPi;
  return angle;
}

}  // namespace

void CAnnotationPolygon::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) {
  // front() on an empty list is undefined, so the empty case goes straight to the base class.
  if (m_vertices.empty()) {
    CLine2D::Draw2D(plane, scale, pDC, dwFlags);
    return;
  }
  m_vertices.push_back(m_vertices.front());
  CLine2D::Draw2D(plane, scale, pDC, dwFlags);
  m_vertices.pop_back();
}

BOOL CAnnotationPolygon::HitTestSegments(const C3DSlicePlane& plane, const C2DVectorD& scale,
                                         const C2DVectorD& point) {
  if (!IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return FALSE;
  // With two vertices the closing edge would only retrace the single segment, so the open line's
  // test is enough.
  if (GetPointCount() <= 2) return CLine2D::HitTestSegments(plane, scale, point);
  m_vertices.push_back(m_vertices.front());
  const BOOL bHit = CLine2D::HitTestSegments(plane, scale, point);
  m_vertices.pop_back();
  return bHit;
}

BOOL CAnnotationPolygon::BeginTrackPoint(double fXmm, double fYmm, int nPoint) {
  if (m_bMovingShape && !m_vertices.empty()) m_vertices.pop_back();  // a running shape drag's closing copy
  if (!CLine2D::BeginTrackPoint(fXmm, fYmm, nPoint)) return FALSE;
  // The neighbours wrap around the closed outline: with four vertices, a next index of 4 becomes
  // 0, and a negative previous index at vertex 0 becomes 3.
  if (m_nNext == GetPointCount())
    m_nNext = 0;
  else if (m_nPrevious < 0)
    m_nPrevious = GetPointCount() - 1;
  return TRUE;
}

BOOL CAnnotationPolygon::BeginMoveShape(double fXmm, double fYmm) {
  // A drag started while another is running would otherwise leave the earlier closing copy behind
  // as an extra vertex.
  if (m_bMovingShape && !m_vertices.empty()) m_vertices.pop_back();
  if (!CLine2D::BeginMoveShape(fXmm, fYmm)) return FALSE;
  if (!m_vertices.empty()) m_vertices.push_back(m_vertices.front());
  return TRUE;
}

BOOL CAnnotationPolygon::BeginTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm,
                                         double fYmm, CDC* pDC) {
  const int index = HitTestHandles(plane, scale, C2DVectorD{fXmm, fYmm}, pDC);
  return index < 0 ? FALSE : BeginTrackPoint(fXmm, fYmm, index);
}

BOOL CAnnotationPolygon::BeginMoveShape(const C3DSlicePlane&, const C2DVectorD&, double fXmm, double fYmm, CDC*) {
  return BeginMoveShape(fXmm, fYmm);
}

BOOL CAnnotationPolygon::EndTrack(const C3DSlicePlane* pPlane, BOOL bSet) {
  if (m_bMovingPoint) {
    // A next index of 1 means vertex 0 was dragged. Its previous index goes back to -1, undoing
    // the wrap from BeginTrackPoint before the base class finishes the drag.
    if (m_nNext == 1) m_nPrevious = -1;
  } else if (m_bMovingShape && !m_vertices.empty()) {
    // The closing copy has to go before the base class ends the drag, so that it finishes with the
    // real vertices only.
    m_vertices.pop_back();
  }
  return CLine2D::EndTrack(pPlane, bSet);
}

void CAnnotationPolygon::UpdateLabel() {
  // Everything is cleared first, so an incomplete or degenerate polygon ends with area 0 and an
  // empty label.
  m_dValue = 0;
  m_strLabel.clear();
  m_dMean = 0;
  m_dDeviation = 0;
  if (!IsComplete()) return;
  const C3DVectorD side = m_vertices[1] - m_vertices[0];
  const double normalLength = v3DdPlaneNormal.Length(), sideLength = side.Length();
  // The negated comparisons also catch NaN, and they protect the two divisions below.
  if (!(normalLength > 0) || !(sideLength > 0)) return;
  C3DSlicePlane local;
  local.vectNormal = v3DdPlaneNormal * (1.0 / normalLength);
  local.vectVertical = side * (1.0 / sideLength);
  local.vectCenter = v3DdPlanePoint;
  // With unit axes and 1 mm per voxel this private plane yields points in millimetres, so the area
  // does not depend on the zoom or orientation of a displayed slice.
  local.fMMPerVoxel = 1;
  std::vector<C2DVectorD> points;
  CLine2D::GetImagePoints(local, points);
  std::vector<C2DVectorD> outline;
  if (!TraceOutline(points, outline)) return;
  m_dValue = OutlineArea(outline);
  const std::wstring format = GetValueFormat();
  const std::string number = plat::FormatDouble(std::string(format.begin(), format.end()).c_str(), m_dValue);
  m_strLabel = L" " + std::wstring(number.begin(), number.end()) + L" sqmm ";
}

template <class Pixel, class Value, class Bin>
void CAnnotationPolygon::ComputeRegion(const C3DSlicePlane& plane, const Pixel* pBuffer, int iRowLength, int width,
                                       int height, Value value, Bin bin, std::size_t nBins, BOOL bNotify) {
  // The histogram is zeroed before the early returns, so a degenerate outline leaves empty bins,
  // not old counts.
  m_profileData.assign(nBins, 0);
  std::vector<CPoint> outline;
  GetOutlinePoints(plane, outline);
  if (outline.size() <= 2) return;
  LONG left = outline[0].x, right = left, top = outline[0].y, bottom = top;
  for (const CPoint& p : outline) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  if (right <= left || bottom <= top) return;
  // The repeated first point lets the winding loop below include the closing edge.
  outline.push_back(outline.front());
  const double k = double(plane.iHeightPx) / plane.fHeightVx;
  std::vector<double> kept;
  kept.reserve(static_cast<std::size_t>(std::max(0.0, std::round(k * (m_dValue / plane.fMMPerVoxel)))));

  double sum = 0;
  std::vector<double> angles(outline.size());
  // The bounding box is cut to the image, so the parts of a polygon outside it add no pixels and
  // the buffer index stays in range.
  for (LONG y = std::max<LONG>(top, 0); y <= bottom && y < height; ++y) {
    for (LONG x = std::max<LONG>(left, 0); x <= right && x < width; ++x) {
      for (std::size_t i = 0; i < outline.size(); ++i)
        angles[i] = std::atan2(double(outline[i].y - y), double(outline[i].x - x));
      double winding = 0;
      for (std::size_t i = 1; i < outline.size(); ++i) winding += PolygonWrapHalf(angles[i] - angles[i - 1]);
      // The turns add up to about ±2π for a pixel inside a simple outline and to about 0 outside;
      // π is halfway, which absorbs rounding. Using the magnitude makes the drawing direction
      // irrelevant.
      if (std::fabs(winding) < std::numbers::pi) continue;
      const double v = value(pBuffer[std::size_t(y) * std::size_t(iRowLength) + std::size_t(x)]);
      sum += v;
      kept.push_back(v);
    }
  }
  if (!kept.empty()) {
    const double count = double(kept.size());
    const double rawMean = sum / count;
    double squares = 0;
    // A second pass over the kept values is needed because the deviation is taken from the
    // finished mean. Both are computed on raw values and multiplied by dScale afterwards.
    for (double v : kept) {
      squares += (v - rawMean) * (v - rawMean);
      std::size_t b = bin(v);
      if (b >= nBins) b = nBins - 1;
      ++m_profileData[b];
    }
    m_dDeviation = std::sqrt(squares / count) * m_binWindow.dScale;
    m_dMean = m_binWindow.dScale * rawMean;
  }
  // Bin 0 is emptied after counting, so pixels that fall into it affect the mean and deviation but
  // do not show in the histogram.
  m_profileData[0] = 0;
  if (bNotify) NotifyProfileWindow(TRUE);
}

void CAnnotationPolygon::ComputeProfile(const C3DSlicePlane& plane, const CImage16View& image, std::uint16_t usWidth,
                                        std::int16_t sLevel, BOOL bInverted, BOOL bNotify) {
  m_dMean = 0;
  m_dDeviation = 0;
  // On this return m_profileData keeps its earlier contents and no notification is sent.
  if (!(m_dValue > 0)) return;
  // The window has to be set up before ComputeRegion, which uses it through GetBin and dScale.
  InitBinWindow(int(kPolygonGreyBins), usWidth, sLevel, bInverted);
  ComputeRegion(
      plane, image.pBuffer, image.iRowLength, image.iLastColumn - image.iFirstColumn + 1,
      image.iLastRow - image.iFirstRow + 1, [](std::uint16_t pixel) { return double(pixel); },
      [this](double v) { return static_cast<std::size_t>(GetBin(static_cast<std::uint16_t>(v))); }, kPolygonGreyBins,
      bNotify);
}

void CAnnotationPolygon::ComputeColorProfile(const C3DSlicePlane& plane, const CImage32View& image, BOOL bNotify) {
  m_dMean = 0;
  m_dDeviation = 0;
  if (!(m_dValue > 0)) return;
  // Unlike ComputeProfile, this method uses the bin window as it already stands. The samples are
  // bits 16 to 23 of each pixel.
  const CBinWindow window = m_binWindow;
  ComputeRegion(
      plane, image.pBuffer, image.iRowLength, image.iLastColumn - image.iFirstColumn + 1,
      image.iLastRow - image.iFirstRow + 1, [](std::uint32_t pixel) { return double((pixel >> 16) & 0xFFu); },
      [window](double v) {
        const double scaled = std::trunc(v * window.dScale);
        const double lower = std::max(0.0, double(window.usLowerBoundBin));
        const double upper = std::min(double(kPolygonColourBins - 1), double(window.usUpperBoundBin));
        // std::clamp requires its low bound not to exceed the high one, hence the inner min. With
        // a scale of 1 and bounds 0 and 300, upper becomes 254 and a sample of 255 lands in bin
        // 254.
        return static_cast<std::size_t>(std::clamp(scaled, std::min(lower, upper), upper));
      },
      kPolygonColourBins, bNotify);
}
