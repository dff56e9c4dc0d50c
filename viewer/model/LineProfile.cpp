/*
 * Samples image values along a polyline into m_profileData and paints a marker at one distance
 * along that line. ComputeProfile and ComputeColorProfile give SampleLine the image size and a
 * pixel reader; SampleLine does the walking, the bounds test and the notification for both. Draw2D
 * passes m_dProfileCursor on to DrawProfileCursor, and UpdateLabel resets it. The cursor is
 * measured in volume millimetres while sampling steps in image pixels, so the two distances are
 * not interchangeable.
 */
#include "viewer/model/LineProfile.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"

IMPLEMENT_SERIAL(CLineProfile, CLine2D, 0)

namespace {

constexpr std::size_t kProfileGreyBins = 7999;

// An ellipse filled with the brush colour inside a 1-pixel pen-colour border, on the pixels whose
// centres lie inside the ellipse of the rectangle (right and bottom excluded); copied whatever the
// raster operation.
void ProfileFilledEllipse(CDC* pDC, const RECT& rect, COLORREF pen, COLORREF brush) {
  // The halves stay fractional because an odd-sized rectangle has its centre inside a pixel: 0 to
  // 5 gives cx = 2.5, the centre of pixel 2.
  const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  const double rx = (rect.right - rect.left) / 2.0, ry = (rect.bottom - rect.top) / 2.0;
  // An empty rectangle ends here, before inside would divide by a zero radius.
  if (!(rx > 0) || !(ry > 0)) return;
  auto inside = [&](LONG x, LONG y) {
    const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
  for (LONG y = rect.top; y < rect.bottom; ++y) {
    for (LONG x = rect.left; x < rect.right; ++x) {
      if (!inside(x, y)) continue;
      const bool border = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
      pDC->FillSolidRect(RECT{x, y, x + 1, y + 1}, border ? pen : brush);
    }
  }
}

}  // namespace

CLineProfile::CLineProfile(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                           const std::wstring& strMeta)
    : CLine2D(normal, point, strVolumeState, strMeta) {
  version = 1;
  bShowText = FALSE;
  crLine = RGB(128, 128, 255);
  crPoints = RGB(0, 0, 0);
}

// The mark is dropped because a distance measured along the old chain may name another point, or
// lie past the end, once the length has changed.
void CLineProfile::UpdateLabel() {
  CLine2D::UpdateLabel();
  m_dProfileCursor = -1;
}

// Goes straight to CAnnotationBase, past CLine2D's version, and then adds the line items itself.
void CLineProfile::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  CAnnotationBase::FillPropertyGrid(pCategory);
  AddLinePropertyItems(pCategory);
}

void CLineProfile::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) {
  // Tested here for the marker's sake too: without it the mark could appear on a plane that does
  // not hold the line.
  if (!pDC || !IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return;
  CLine2D::Draw2D(plane, scale, pDC, dwFlags);
  if (IsSelected() && m_dProfileCursor >= 0 && m_dProfileCursor <= m_dValue)
    DrawProfileCursor(plane, scale, pDC, m_dProfileCursor, dwFlags ? TRUE : FALSE);
}

void CLineProfile::DrawProfileCursor(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, double dDistance,
                                     BOOL bHighlight) {
  if (!pDC || m_vertices.size() < 2) return;
  C3DVectorD marked = m_vertices.back();
  for (std::size_t i = 1; i < m_vertices.size(); ++i) {
    const C3DVectorD step = m_vertices[i] - m_vertices[i - 1];
    const double length = step.Length();
    // dDistance is what remains after the segments already passed. With segments of 10 and 5 mm
    // and a distance of 12, the first leaves 2 and the mark lies 2/5 along the second. The strict
    // comparison keeps a zero-length segment from being chosen for a distance of zero or more, so
    // length is not zero in the division.
    if (dDistance < length) {
      marked = m_vertices[i - 1] + step * (dDistance / length);
      break;
    }
    dDistance -= length;
  }
  const C2DVectorD p = VertexOnPlane(plane, marked);
  const POINT c = PlaneToDevice(scale, p.x, p.y, pDC);
  const LONG r = GetLineThickness() + 2;
  ProfileFilledEllipse(pDC, RECT{c.x - r, c.y - r, c.x + r, c.y + r}, bHighlight ? RGB(0, 255, 255) : RGB(255, 0, 0),
                       bHighlight ? RGB(0, 0, 255) : RGB(255, 255, 0));
}

template <class Sample>
void CLineProfile::SampleLine(const C3DSlicePlane& plane, int width, int height, Sample sample, BOOL bNotify) {
  std::vector<C2DVectorD> points;
  GetImagePoints(plane, points);
  // Old samples go first, so a line with fewer than two points ends up with none, and it returns
  // without notifying.
  m_profileData.clear();
  if (points.size() < 2) return;
  // Image pixels per voxel, used as the sampling step: 1024 pixel rows over 512 voxels give 2.
  const double s = double(plane.iHeightPx) / plane.fHeightVx;
  const double capacity = std::round(m_dValue / plane.fMMPerVoxel * s / s);
  // This is only a reservation. A NaN, infinite or huge estimate fails the comparison, and the
  // vector then grows as samples arrive.
  if (capacity > 0 && capacity < 1e8) m_profileData.reserve(static_cast<std::size_t>(capacity));
  // A full step as the initial leftover makes the first offset, s - leftover, zero, so sampling
  // starts on the first vertex.
  double leftover = s;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const C2DVectorD p0 = points[i - 1], p1 = points[i];
    const double length = std::hypot(p1.x - p0.x, p1.y - p0.y);
    if (!(length > 0)) continue;  // a repeated vertex adds no distance
    const double dx = (p1.x - p0.x) / length, dy = (p1.y - p0.y) / length;
    double x = p0.x + (s - leftover) * dx, y = p0.y + (s - leftover) * dy;
    double r = std::hypot(p1.x - x, p1.y - y);
    // With s = 2 and a segment of 5, positions 0 and 2 are sampled; at 4 only 1 remains, so the
    // loop stops and the next segment starts 2 - 1 = 1 past its first vertex. Stepping only while
    // more than s remains keeps the position from passing p1, where the unsigned distance would
    // grow again.
    while (r > s) {
      const double cx = std::trunc(x), cy = std::trunc(y);
      const bool in = cx >= 0 && cy >= 0 && cx < width && cy < height;
      m_profileData.push_back(in ? sample(static_cast<int>(cx), static_cast<int>(cy)) : 0u);
      x += s * dx;
      y += s * dy;
      r = std::hypot(p1.x - x, p1.y - y);
    }
    leftover = r;
  }
  if (bNotify) NotifyProfileWindow(TRUE);
}

void CLineProfile::ComputeProfile(const C3DSlicePlane& plane, const CImage16View& image, std::uint16_t usWidth,
                                  std::int16_t sLevel, BOOL bInverted, BOOL bNotify) {
  // The bin window must be set before sampling, because the callback below calls GetBin for each
  // pixel inside the image.
  InitBinWindow(int(kProfileGreyBins), usWidth, sLevel, bInverted);
  SampleLine(
      plane, image.iLastColumn - image.iFirstColumn + 1, image.iLastRow - image.iFirstRow + 1,
      [&](int x, int y) {
        return static_cast<std::uint32_t>(
            GetBin(image.pBuffer[std::size_t(y) * std::size_t(image.iRowLength) + std::size_t(x)]));
      },
      bNotify);
}

void CLineProfile::ComputeColorProfile(const C3DSlicePlane& plane, const CImage32View& image, BOOL bNotify) {
  SampleLine(
      plane, image.iLastColumn - image.iFirstColumn + 1, image.iLastRow - image.iFirstRow + 1,
      [&](int x, int y) {
        // The caller has already checked x and y against the image size. A pixel of 0xFF804020
        // yields 0x80.
        return (image.pBuffer[std::size_t(y) * std::size_t(image.iRowLength) + std::size_t(x)] >> 16) & 0xFFu;
      },
      bNotify);
}
