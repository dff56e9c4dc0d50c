/*
 * Keeps a rectangle as a centre in the volume and a signed size on the plane, and derives the
 * corners, the device rectangle and the image rectangle from them on demand. BeginTrackPoint
 * records the handle and pointer of a drag; TrackPos then passes positions to MoveHandle, which
 * rebuilds centre and size from the moved corners and refreshes the area. That area gates the
 * statistics: the two profile methods return early unless m_dValue is positive, and UpdateLabel
 * computes it only once m_bComplete is set. Reading from XML restores the geometry and then
 * computes the area again.
 */
#include "viewer/model/AnnotationRectangle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/RegionStatistics.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/WinMath.h"

IMPLEMENT_SERIAL(CAnnotationRectangle, CProfileBase, 0)

namespace {

// Serves both as the bin count given to InitBinWindow and as the length of m_profileData, so the
// two stay equal.
constexpr int kRectangleBins = 7999;
// DT_CENTER | DT_VCENTER | DT_SINGLELINE.
constexpr UINT kRectangleLabelFormat = 37;

}  // namespace

CAnnotationRectangle::CAnnotationRectangle(const C3DVectorD& normal, const C3DVectorD& point,
                                           const std::wstring& strVolumeState, const std::wstring& strMeta)
    : CProfileBase(normal, point, strVolumeState, strMeta) {
  bShowText = FALSE;
  version = 1;
}

// The first corner has the larger coordinate where the size is negative: centre (10, 5) with width
// -4 and height 6 gives (12, 2) and (8, 8). MoveHandle relies on this order to keep its handle
// numbers tied to the same corners.
void CAnnotationRectangle::GetPlaneCorners(const C3DSlicePlane& plane, double& x0, double& y0, double& x1,
                                           double& y1) const {
  const C3DVectorD c = plane.VolumeToPlane(m_center);
  x0 = c.x - m_dWidth / 2;
  y0 = c.y - m_dHeight / 2;
  x1 = x0 + m_dWidth;
  y1 = y0 + m_dHeight;
}

RECT CAnnotationRectangle::GetDeviceRect(const C3DSlicePlane& plane, const C2DVectorD& scale, const CDC* pDC,
                                         BOOL bNormalize) const {
  double x0, y0, x1, y1;
  GetPlaneCorners(plane, x0, y0, x1, y1);
  const POINT a = PlaneToDevice(scale, x0, y0, pDC);
  const POINT b = PlaneToDevice(scale, x1, y1, pDC);
  RECT r{a.x, a.y, b.x, b.y};
  // Swapping loses which corner is the first one. Callers that draw or test bounds ask for the
  // normalised form; the handle test needs the raw form, where left and top still belong to the
  // first corner.
  if (bNormalize) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
  }
  return r;
}

// The outputs are written only for numbers that were read: "12.5,8" sets both, "12.5" sets the
// width and keeps the height, and text that does not start with a number changes neither. A parse
// that consumes nothing leaves end at its start, which is how failure is detected.
void CAnnotationRectangle::ParseSizeText(const std::wstring& text, double& dWidth, double& dHeight) {
  const wchar_t* p = text.c_str();
  wchar_t* end = nullptr;
  const double first = plat::ParseDouble(p, &end);
  if (end == p) return;
  dWidth = first;
  if (*end != L',') return;
  p = end + 1;
  const double second = plat::ParseDouble(p, &end);
  if (end != p) dHeight = second;
}

BOOL CAnnotationRectangle::IsTracking() const {
  return (m_nTrackedHandle != -1 || IsMovingTextBox()) ? TRUE : FALSE;
}

void CAnnotationRectangle::SetAreaLabel(double dArea) {
  m_dValue = dArea;
  const std::wstring format = L" " + GetValueFormat() + L" sqmm ";
  m_strLabel = plat::FormatText(format.c_str(), dArea);
}

void CAnnotationRectangle::UpdateLabel() {
  if (!IsComplete()) return;
  // The size is signed, so the product is negative when one direction was dragged backwards: -4 by
  // 6 still measures 24.
  SetAreaLabel(std::fabs(m_dWidth * m_dHeight));
}

void CAnnotationRectangle::CompleteShape() {
  // Must be set before UpdateLabel, which returns at once for an incomplete shape.
  m_bComplete = 1;
  UpdateLabel();
  m_v3DLabelAnchor = m_center;
}

// Changes the geometry alone. The area, the label text and the label anchor keep their former
// values until UpdateLabel or CompleteShape runs.
void CAnnotationRectangle::SetGeometry(const C3DVectorD& center, const C2DVectorD& size) {
  m_center = center;
  m_dWidth = size.x;
  m_dHeight = size.y;
}

BOOL CAnnotationRectangle::BeginTrackPoint(double fXmm, double fYmm, int nPoint) {
  // The unsigned cast turns -1, the miss result of HitTestHandles, into a huge number, so one
  // comparison refuses both misses and handles above 8. The handle and reference of an earlier
  // drag then stay as they were.
  if (static_cast<unsigned>(nPoint) > 8u) return FALSE;
  m_reference = C2DVectorD{fXmm, fYmm};
  m_nTrackedHandle = nPoint;
  return TRUE;
}

BOOL CAnnotationRectangle::BeginTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm,
                                           double fYmm, CDC* pDC) {
  return BeginTrackPoint(fXmm, fYmm, HitTestHandles(plane, scale, C2DVectorD{fXmm, fYmm}, pDC));
}

BOOL CAnnotationRectangle::BeginMoveShape(const C3DSlicePlane&, const C2DVectorD&, double fXmm, double fYmm, CDC*) {
  return BeginTrackPoint(fXmm, fYmm, 8);
}

// With the handle at -1, MoveHandle falls to its default case and returns FALSE, and IsTracking
// depends on the text box alone.
void CAnnotationRectangle::EndTrackHandle() {
  m_nTrackedHandle = -1;
  m_reference = C2DVectorD{-1.0, -1.0};
}

BOOL CAnnotationRectangle::TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double x, double y,
                                    CDC* pDC) {
  // A label drag handled by the base class ends the call here, so the same pointer move cannot
  // also change the rectangle.
  if (CAnnotationBase::TrackPos(plane, scale, x, y, pDC)) return TRUE;
  return MoveHandle(m_nTrackedHandle, plane, x, y);
}

// Moves the chosen sides, leaves the others in place, then derives size and centre anew. With
// corners (8, 2) and (12, 8), dragging handle 0 to (14, 2) gives width 12 - 14 = -2, height 6 and
// centre (13, 5). The handle keeps its number after crossing the opposite side, so the drag
// continues smoothly.
BOOL CAnnotationRectangle::MoveHandle(int nHandle, const C3DSlicePlane& plane, double x, double y) {
  double x0, y0, x1, y1;
  GetPlaneCorners(plane, x0, y0, x1, y1);
  switch (nHandle) {
    case 0: x0 = x; y0 = y; break;
    case 1: y0 = y; break;
    case 2: x1 = x; y0 = y; break;
    case 3: x1 = x; break;
    case 4: x1 = x; y1 = y; break;
    case 5: y1 = y; break;
    case 6: x0 = x; y1 = y; break;
    case 7: x0 = x; break;
    case 8: {
      const double dx = x - m_reference.x, dy = y - m_reference.y;
      // The reference follows the pointer because the step is added to corners that already
      // include the earlier steps; measured from the press point, the movement would be counted
      // repeatedly.
      m_reference = C2DVectorD{x, y};
      x0 += dx;
      x1 += dx;
      y0 += dy;
      y1 += dy;
      break;
    }
    default: return FALSE;
  }
  m_dWidth = x1 - x0;
  m_dHeight = y1 - y0;
  // The third plane coordinate is 0, so the centre is put on the plane passed in, whichever depth
  // it had before.
  m_center = plane.PlaneToVolume(C3DVectorD((x0 + x1) / 2, (y0 + y1) / 2, 0));
  UpdateLabel();
  return TRUE;
}

int CAnnotationRectangle::HitTestHandles(const C3DSlicePlane& plane, const C2DVectorD& scale,
                                         const C2DVectorD& point, CDC* pDC) {
  if (!IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return -1;
  // Thickness 1 gives (1 + 2) / 2 = 1, raised to 4, so thin lines stay easy to grab; thickness 10
  // gives 6.
  const int a = std::max(4, (GetLineThickness() + 2) / 2);
  const POINT p = PlaneToDevice(scale, point.x, point.y, pDC);
  const RECT n = GetDeviceRect(plane, scale, pDC, TRUE);
  // The quick rejection uses the normalised rectangle, since these comparisons would fail on one
  // with swapped sides.
  if (p.x < n.left - a || p.x >= n.right + a || p.y < n.top - a || p.y >= n.bottom + a) return -1;
  const RECT r = GetDeviceRect(plane, scale, pDC, FALSE);
  // Half the signed difference is added to the start, which finds the middle for swapped sides as
  // well: 30 to 10 gives 30 + (-20) / 2 = 20.
  const LONG mx = r.left + (r.right - r.left) / 2, my = r.top + (r.bottom - r.top) / 2;
  const struct {
    int handle;
    LONG x, y;
  } squares[] = {{0, r.left, r.top}, {2, r.right, r.top}, {4, r.right, r.bottom}, {6, r.left, r.bottom},
                 {1, mx, r.top},     {5, mx, r.bottom},   {7, r.left, my},        {3, r.right, my}};
  // On a small rectangle the squares overlap and the first match wins. Corners come before edge
  // middles, so such a shape can still be resized in both directions.
  for (const auto& s : squares)
    if (p.x >= s.x - a && p.x < s.x + a && p.y >= s.y - a && p.y < s.y + a) return s.handle;
  return 8;
}

BOOL CAnnotationRectangle::HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point,
                                   CDC* pDC) {
  if (!IsVisible()) return FALSE;
  // The body counts as a hit (handle 8), so a point inside the unfilled outline finds the shape.
  return (HitTestTextBox(plane, scale, point, pDC) || HitTestHandles(plane, scale, point, pDC) >= 0) ? TRUE
                                                                                                    : FALSE;
}

void CAnnotationRectangle::DrawOutline(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC,
                                       BOOL bEllipse, int nHandle, COLORREF crHandles) {
  const RECT device = GetDeviceRect(plane, scale, pDC, TRUE);
  const CSize ext = pDC->GetWindowExt();
  // The extents are set to 1 and their old values multiplied into the coordinates instead, which
  // carries the mirroring over: with ext.cx = -1, sides 10 and 30 become -10 and -30. That
  // reverses their order, hence the NormalizeRect below. The old extents go back at the end.
  pDC->SetWindowExt(1, 1);
  CRect r(device.left * ext.cx, device.top * ext.cy, device.right * ext.cx, device.bottom * ext.cy);
  r.NormalizeRect();
  const int oldStyle = pDC->GetPenStyle(), oldWidth = pDC->GetPenWidth();
  const COLORREF oldPen = pDC->GetPenColor();
  // The brush is put back only if there was one; otherwise the null brush selected here is left in
  // place.
  const bool hadBrush = pDC->HasBrush();
  const COLORREF oldBrush = pDC->GetBrushColor();
  pDC->SetPen(PS_SOLID, GetLineThickness(), GetLineColor());
  pDC->SetNullBrush();
  if (!bEllipse) {
    pDC->Rectangle(r.left, r.top, r.right, r.bottom);
  } else {
    // The inscribed ellipse as a closed outline of about one point per two pixels of perimeter.
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
    // Uses π(rx + ry) as the number of steps, so radii 50 and 30 give 251. The lower bound keeps
    // tiny ellipses round, the upper one limits the size of the vector.
    const int n = std::clamp(static_cast<int>(std::lround(std::numbers::pi * (rx + ry))), 16, 4096);
    std::vector<POINT> outline(static_cast<std::size_t>(n) + 1);
    // Runs up to n inclusive: the last angle is a full turn, which brings the polyline back to its
    // start.
    for (int i = 0; i <= n; ++i) {
      const double t = 2 * std::numbers::pi * i / n;
      outline[static_cast<std::size_t>(i)] =
          POINT{static_cast<LONG>(model::RoundHalfAway(cx + rx * std::cos(t))),
                static_cast<LONG>(model::RoundHalfAway(cy + ry * std::sin(t)))};
    }
    pDC->Polyline(outline.data(), n + 1);
  }
  pDC->SetPen(oldStyle, oldWidth, oldPen);
  if (hadBrush) pDC->SetBrush(oldBrush);
  if (nHandle > 0 && IsSelected()) {
    const LONG mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    const POINT handles[] = {{r.left, r.top},    {mx, r.top},    {r.right, r.top}, {r.right, my},
                             {r.right, r.bottom}, {mx, r.bottom}, {r.left, r.bottom}, {r.left, my}};
    for (const POINT& h : handles)
      pDC->FillSolidRect(RECT{h.x - nHandle, h.y - nHandle, h.x + nHandle, h.y + nHandle}, crHandles);
  }
  pDC->SetWindowExt(ext.cx, ext.cy);
  m_bFeedbackDrawn = FALSE;
}

// The anchor and the centre are stored in volume coordinates and projected for each draw. The
// rectangle returned by DrawTextBox is the one the label is then drawn in, so that call has to
// come first.
void CAnnotationRectangle::DrawAreaLabel(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC,
                                         BOOL bInvert) {
  if (!IsShowText()) return;
  const double zoom = GetSliceZoom(plane);
  const C3DVectorD anchor = plane.VolumeToPlane(m_v3DLabelAnchor);
  const RECT rect = DrawTextBox(m_strLabel, C2DVectorD{anchor.x, anchor.y}, zoom, scale, pDC);
  const C3DVectorD c = plane.VolumeToPlane(m_center);
  const POINT leader = PlaneToDevice(scale, c.x, c.y, pDC);
  DrawLabel(m_strLabel, rect, zoom, pDC, bInvert, IsShowTextOutline(), &leader, kRectangleLabelFormat);
}

void CAnnotationRectangle::Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) {
  if (!pDC || !IsVisible() || !plane.ContainsPlane(v3DdPlaneNormal, v3DdPlanePoint)) return;
  DrawAreaLabel(plane, scale, pDC, dwFlags ? TRUE : FALSE);
  // The outline is drawn after the label and so lies over it. The handles have a half size of at
  // least 2, smaller than the minimum of 4 used for hit testing.
  DrawOutline(plane, scale, pDC, FALSE, std::max(2, (GetLineThickness() + 2) / 2), GetPointColor());
}

// The scan in CollectRectRegion stays within the bounding rectangle, so a plain rectangle has
// nothing to exclude. Derived shapes narrow the region by overriding this.
BOOL CAnnotationRectangle::IsPointInShape(const RECT&, int, int) const { return TRUE; }

// An incomplete shape leaves the vector untouched. Otherwise plane millimetres become voxels, the
// origin moves from the image centre to its corner, and the result is scaled to pixels. With 2
// pixels per voxel and a width of 256 voxels, x = 10 voxels becomes (10 + 128) * 2 = 276, or (128
// - 10) * 2 = 236 when reversed.
void CAnnotationRectangle::GetImagePoints(const C3DSlicePlane& plane, std::vector<C2DVectorD>& points) {
  if (!IsComplete()) return;
  const double s = plane.iHeightPx / plane.fHeightVx;
  const C3DVectorD c = plane.VolumeToPlane(m_center);
  const double cx = c.x / plane.fMMPerVoxel, cy = c.y / plane.fMMPerVoxel;
  const double wv = std::fabs(m_dWidth) / plane.fMMPerVoxel, hv = std::fabs(m_dHeight) / plane.fMMPerVoxel;
  auto image = [&](double px, double py) {
    const double ix = plane.bReverseHorizontal ? (plane.fWidthVx / 2 - px) * s : (px + plane.fWidthVx / 2) * s;
    const double iy = plane.bReverseVertical ? (plane.fHeightVx / 2 - py) * s : (py + plane.fHeightVx / 2) * s;
    return C2DVectorD{ix, iy};
  };
  points.assign({image(cx - wv / 2, cy - hv / 2), image(cx + wv / 2, cy + hv / 2)});
}

BOOL CAnnotationRectangle::GetRegionRect(const C3DSlicePlane& plane, RECT& rect, double& dExpectedPixels) {
  std::vector<CPoint> points;
  GetOutlinePoints(plane, points);
  if (points.size() < 2) return FALSE;
  // Reversed axes can put the first image point right of or below the second, so the sides are
  // sorted here.
  rect = RECT{std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y),
              std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y)};
  const double perVoxel = plane.iHeightPx / plane.fHeightVx;
  // Converts the area from square millimetres to pixels: 100 sqmm at 0.5 mm per voxel and 2 pixels
  // per voxel is 4 * 100 / 0.25 = 1600.
  dExpectedPixels = perVoxel * perVoxel * m_dValue / (plane.fMMPerVoxel * plane.fMMPerVoxel);
  return TRUE;
}

namespace {

// Adds the pixels of R ∩ (0, 0, W, H) that the shape encloses; false when the clip is empty.
template <class Image, class Pixel>
bool CollectRectRegion(const CAnnotationRectangle& shape, const RECT& R, const Image& image,
                       model::CRegionValues& values, Pixel pixel) {
  // A rectangle from -5 to 20 on an image 16 pixels wide is scanned from 0 to 15. The shape test
  // still receives the unclipped R, because a curved shape derives its centre and radii from it
  // and would be distorted by the clipped bounds.
  const LONG left = std::max<LONG>(R.left, 0), top = std::max<LONG>(R.top, 0);
  const LONG right = std::min<LONG>(R.right, model::ImageWidth(image));
  const LONG bottom = std::min<LONG>(R.bottom, model::ImageHeight(image));
  if (left >= right || top >= bottom || !image.pBuffer) return false;
  for (LONG y = top; y < bottom; ++y)
    for (LONG x = left; x < right; ++x)
      if (shape.IsPointInShape(R, x, y)) values.Add(pixel(image, x, y));
  return true;
}

}  // namespace

void CAnnotationRectangle::ComputeProfile(const C3DSlicePlane& plane, const CImage16View& image,
                                          std::uint16_t usWidth, std::int16_t sLevel, BOOL bInverted,
                                          BOOL bNotify) {
  m_dMean = 0;
  m_dDeviation = 0;
  // Written as a negated comparison so that NaN is refused along with zero and negative areas. The
  // counts of an earlier run survive this exit.
  if (!(m_dValue > 0)) return;
  InitBinWindow(kRectangleBins, usWidth, sLevel, bInverted);
  RECT R{};
  double expected = 0;
  const BOOL bOutline = GetRegionRect(plane, R, expected);
  // Cleared before the outline is checked, so a shape without an outline or outside the image
  // shows zeros and not the counts of an earlier run. Those exits send no notification.
  m_profileData.assign(kRectangleBins, 0);
  if (!bOutline) return;
  model::CRegionValues values(expected);
  if (!CollectRectRegion(*this, R, image, values, model::GreyPixel)) return;
  values.FinishGrey(*this, m_profileData, m_dMean, m_dDeviation);
  if (bNotify) NotifyProfileWindow(TRUE);
}

void CAnnotationRectangle::ComputeColorProfile(const C3DSlicePlane& plane, const CImage32View& image, BOOL bNotify) {
  m_dMean = 0;
  m_dDeviation = 0;
  if (!(m_dValue > 0)) return;
  // Changes only the bin count; the other members of m_binWindow keep their values and are handed
  // to FinishColour with it.
  m_binWindow.nBins = model::kColourBins;
  RECT R{};
  double expected = 0;
  const BOOL bOutline = GetRegionRect(plane, R, expected);
  m_profileData.assign(model::kColourBins, 0);
  if (!bOutline) return;
  model::CRegionValues values(expected);
  if (!CollectRectRegion(*this, R, image, values, model::ColourPixel)) return;
  values.FinishColour(m_binWindow, m_profileData, m_dMean, m_dDeviation);
  if (bNotify) NotifyProfileWindow(TRUE);
}

void CAnnotationRectangle::FillPropertyGrid(CPropertyGridItem* pCategory) {
  if (!pCategory) return;
  // Calls the annotation base directly and then adds the line items and two check boxes, which are
  // read-only while the annotation is locked.
  CAnnotationBase::FillPropertyGrid(pCategory);
  AddLinePropertyItems(pCategory);
  const BOOL bLock = IsLocked();
  for (const auto& [id, value] :
       {std::pair{IDS_PROP_SHOW_TEXT, IsShowText()}, std::pair{IDS_PROP_TEXTBOX_OUTLINE, IsShowTextOutline()}}) {
    auto item = std::make_unique<CPropertyGridItem>(CPropertyGridItem::Kind::Check, id);
    item->SetBool(value);
    item->SetReadOnly(bLock);
    pCategory->AddChildItem(std::move(item));
  }
}

// The size is written with its sign, so a shape dragged backwards keeps its corner numbering after
// reading.
void CAnnotationRectangle::WriteBoxElementHead(CXmlDocument& doc) const {
  doc.AddElement(L"POINTS");
  doc.AddElement(L"Vector", FormatVectorText(m_center).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"Point", plat::FormatText(L"%.15f,%.15f", m_dWidth, m_dHeight).c_str(), XML_ADD_AS_CHILD);
  WriteElementState(doc, *this);
  doc.AddElement(L"crLine", plat::FormatText(L"%d", static_cast<int>(GetLineColor())).c_str());
}

std::wstring CAnnotationRectangle::GetXML() const {
  CXmlDocument doc;
  BeginAnnotationElement(doc, *this);
  WriteBoxElementHead(doc);
  doc.AddElement(L"v3DdPlaneNormal", FormatVectorText(v3DdPlaneNormal).c_str());
  doc.AddElement(L"v3DdPlanePoint", FormatVectorText(v3DdPlanePoint).c_str());
  doc.AddElement(L"strVolumeState");
  // The state is itself markup and is inserted as a child element instead of as text. When it is
  // empty the element has no child, and SetFromXML then keeps the value it has.
  if (!strVolumeState.empty()) doc.AddSubDocument(strVolumeState.c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"strMetaData", strMetaData.c_str());
  doc.AddElement(L"TextBox", FormatVectorText(m_v3DLabelAnchor).c_str());
  doc.AddElement(L"bShowTextOutline", ElementBoolText(IsShowTextOutline()));
  doc.AddElement(L"bShowText", ElementBoolText(IsShowText()));
  doc.LeaveElement();
  return doc.GetText();
}

void CAnnotationRectangle::ReadBoxElementHead(CXmlDocument& doc) {
  std::wstring value;
  if (doc.FindElement(L"POINTS")) {
    doc.IntoElement();
    if (FindElementText(doc, L"Vector", value)) m_center = ParseVectorText(value);
    if (FindElementText(doc, L"Point", value)) ParseSizeText(value, m_dWidth, m_dHeight);
    // Returns to the annotation's own level; the elements searched next are siblings of POINTS,
    // not its children.
    doc.LeaveElement();
  }
  ReadElementState(doc, *this);
  if (FindElementText(doc, L"crLine", value)) SetLineColor(static_cast<COLORREF>(ParseElementInt(value)));
}

void CAnnotationRectangle::SetFromXML(const std::wstring& text) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(text);
  CXmlDocument& doc = *pDoc;
  if (EnterAnnotationElement(doc, uid, version)) {
    std::wstring value;
    ReadBoxElementHead(doc);
    if (FindElementText(doc, L"v3DdPlaneNormal", value)) v3DdPlaneNormal = ParseVectorText(value);
    if (FindElementText(doc, L"v3DdPlanePoint", value)) v3DdPlanePoint = ParseVectorText(value);
    if (doc.FindElement(L"strVolumeState") && doc.FindChildElement(nullptr))
      strVolumeState = doc.GetElementMarkup(doc.GetChildPos());
    if (FindElementText(doc, L"strMetaData", value)) strMetaData = value;
    if (FindElementText(doc, L"TextBox", value))
      m_v3DLabelAnchor = ParseVectorText(value);
    else
      m_v3DLabelAnchor = m_center;
    if (FindElementText(doc, L"bShowTextOutline", value)) bShowTextOutline = ParseElementBool(value);
    if (FindElementText(doc, L"bShowText", value)) bShowText = ParseElementBool(value);
    doc.LeaveElement();
  } else {
    version = 1;
  }
  // Set directly instead of through CompleteShape, which would move the label anchor to the centre
  // and lose the position just read from TextBox.
  m_bComplete = 1;
  UpdateLabel();
}
