/*
 * Turns the document's attitude into render and pick requests for the engine proxy, and paints the
 * picture that comes back. Rendering and picking share one request builder, so a click is resolved
 * with the same geometry rules as the image. Lengths in an attitude are in voxels, while picks and
 * sculpt sizes are in millimetres; the voxel size converts between them. Painting adds the
 * synchronisation cross, and the cut commands add planes that follow the slice attitude.
 */
#include "viewer/xyz/RavoWnd.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/windows/ResourceCursors.h"
#include "viewer/xyz/RavoProxy.h"
#include "viewer/xyz/XYZSettings.h"

namespace {

// Bits of the cursor view style.
constexpr int kStyleCross = 2;
constexpr int kStyleShortCross = 4;

// Writes the unit vector and returns the length before scaling. A zero vector is passed through
// unchanged, which avoids a division by zero.
double Normalized(const C3DVectorD& v, C3DVectorD& out) {
  const double length = v.Length();
  out = length > 0 ? v / length : v;
  return length;
}

}  // namespace

CRavoWnd::CRavoWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc, const std::wstring& strMsgID,
                   int eViewMode)
    : CBitmapWnd(nID, strWindowName, pDoc), m_eViewMode(eViewMode), m_strMsgID(strMsgID) {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  CSmartLog_ log(m_iLogChannel, L"CRavoWnd::CRavoWnd(nID = %d, lpszWindowName = %ls, pDoc = 0x%08x, lpszMsgID = %ls)",
                 nID, strWindowName.c_str(), static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pDoc)),
                 strMsgID.c_str());
  m_hPanCursor = LoadResourceCursor(kCursorPan);
  m_hRotateCursor = LoadResourceCursor(kCursorRotate);
  m_hRollCursor = LoadResourceCursor(kCursorRoll);
  m_hZoomCursor = LoadResourceCursor(kCursorZoom);
  m_hSculptCursor = LoadResourceCursor(kCursorSculpt);
  m_hMagnifyCursor = LoadResourceCursor(kCursorMagnify);
  m_hSnapshotCursor = LoadResourceCursor(kCursorSnapshot);
  m_hArrowCursor = LoadCursor(nullptr, IDC_ARROW);
  m_b3DFlags[0] = m_b3DFlags[1] = 0;  // no cubes, canals or implants over the rendering
  m_dwFlags &= ~(WF_PARTIAL_SLICE_CUBES | WF_NERVE_CANALS | WF_IMPLANTS);
  m_bDrawOrientationIndicator = TRUE;
}

CRavoWnd::~CRavoWnd() {
  CSmartLog_ log(m_iLogChannel, L"CRavoWnd::~CRavoWnd()");
  if (CWnd::GetCapture() == this) CWnd::ReleaseCapture();
  // The cursor on show is taken down first, because the loop below destroys the handles this
  // window loaded.
  if (GetCursor() == m_hCurrentCursor) SetCursor(nullptr);
  for (HCURSOR h : {m_hPanCursor, m_hRotateCursor, m_hRollCursor, m_hZoomCursor, m_hSculptCursor, m_hMagnifyCursor,
                    m_hSnapshotCursor, m_hArrowCursor})
    if (h) DestroyCursor(h);
}

CAttitude& CRavoWnd::GetRavoAttitude(bool bPick) const {
  return m_pDoc->GetRavoAttitude(m_eViewMode, bPick);
}

// The plane's normal is the reversed viewing direction, so it points from the point of interest
// back to the eye. The pixel size is the visible extent in voxels times the image scale, divided
// by the voxel ratio: 512 voxels at scale 1 and ratio 2 ask for 256 pixels. A ratio of 0 gives 0
// pixels instead of an undefined conversion.
C3DSlicePlane CRavoWnd::BuildRenderRequest(int iBinning, bool bIsHighRes, bool bPick) const {
  const CAttitude& a = GetRavoAttitude(bPick);
  C3DSlicePlane plane;
  Normalized(-a.v3dfore, plane.vectNormal);
  plane.dDistanceFromEye = std::fabs(a.fDistanceToEye);
  plane.bHighResolution = bIsHighRes ? TRUE : FALSE;
  Normalized(a.v3dup, plane.vectVertical);
  plane.vectCenter = a.v3dpoi;
  plane.iBinning = iBinning;
  plane.fLayerThickness = 0;
  const double scale = m_pDoc->m_xyzImageData.GetScale();
  plane.iWidthPx = TruncPixels(a.v3dcuboid.x * scale / a.fVoxelRatio);
  plane.iHeightPx = TruncPixels(a.v3dcuboid.y * scale / a.fVoxelRatio);
  plane.fWidthVx = a.v3dcuboid.x;
  plane.fHeightVx = a.v3dcuboid.y;
  plane.szUID = m_strMsgID;
  plane.fMMPerVoxel = m_pDoc->GetVoxelSizeMM();
  return plane;
}

void CRavoWnd::Update(int iBinning, bool bIsHighRes) {
  CSmartLog_ log(m_iLogChannel, L"CRavoWnd::Update(iBinning = %d, bIsHighRes = %d)", iBinning, bIsHighRes ? 1 : 0);
  const CAttitude& a = GetRavoAttitude(false);
  const int eCutMode = m_pDoc->m_ravoImageData.eCutMode;
  // With a cut mode on, the last cut plane is rewritten before each render so that it follows the
  // current attitude. With no plane in the list there is nothing to move, and the render goes out
  // unchanged.
  if (eCutMode != 0 && !m_pDoc->m_cutPlanes.empty()) {
    const CAttitude& slices = m_pDoc->GetAttitude(1);
    CCutPlane plane;
    switch (eCutMode) {
      case 1:
        plane.vPosition = slices.v3dpoi;
        // A flipped slice view reverses the normal, so the plane removes the opposite side.
        plane.vNormal = slices.bXFlipped ? -slices.v3dright : slices.v3dright;
        break;
      case 2:
        plane.vPosition = slices.v3dpoi;
        plane.vNormal = -slices.v3dfore;
        break;
      case 3:
        plane.vPosition = slices.v3dpoi;
        plane.vNormal = slices.bZFlipped ? -slices.v3dup : slices.v3dup;
        break;
      default:
        // Any other mode cuts across the line of sight, 150 voxels from the point of interest on
        // the eye's side, so this plane turns with the rendering.
        plane.vPosition = a.v3dpoi - a.v3dfore * 150.0;
        plane.vNormal = -a.v3dfore;
        break;
    }
    m_pDoc->m_cutPlanes.SetLast(plane);
  }
  const C3DSlicePlane request = BuildRenderRequest(iBinning, bIsHighRes, false);
  IRavoProxy* pProxy = GetRavoProxy(m_pDoc);
  // A request that was not sent leaves the flag as it was: clearing it would hold back every later
  // drag step, since no image will come to set it again.
  if (pProxy && pProxy->RenderRavo(m_eViewMode, request, m_pDoc->m_ravoImageData)) m_pDoc->m_bRavoImageArrived = false;
}

void CRavoWnd::SetCursorViewStyle(int iStyle, bool bRedraw) {
  if (iStyle == m_eCursorViewStyle) return;
  m_eCursorViewStyle = iStyle;
  if (bRedraw && GetWidget()) Invalidate(TRUE);
}

// In an image 400 wide and 200 high at the origin, the client point (300, 50) gives x = 600/400 -
// 1 = 0.5 and y = 300/200 - 1 = 0.5. Points outside are clamped to the edge, which matters during
// a captured drag; an empty image gives the centre.
C2DVectorD CRavoWnd::NormalizePoint(CPoint point) const {
  const CRect r = GetImageRect();
  const double w = r.Width(), h = r.Height();
  if (w <= 0 || h <= 0) return {0, 0};
  const double x = 2.0 * (point.x - r.left) / w - 1.0;
  const double y = 2.0 * (r.top + h - point.y) / h - 1.0;
  return {std::clamp(x, -1.0, 1.0), std::clamp(y, -1.0, 1.0)};
}

// Builds a full-quality request from the pick attitude, which can differ from the one Update
// renders with. Without a proxy the answer is the miss point and the voxel value is left
// untouched, so the caller should set it beforehand.
C3DVectorD CRavoWnd::PickAt(CPoint pt, short* psVoxelValue) const {
  IRavoProxy* pProxy = GetRavoProxy(m_pDoc);
  if (!pProxy) return {kPickMiss, kPickMiss, kPickMiss};
  const C2DVectorD n = NormalizePoint(pt);
  return pProxy->PickPoint(n.x, n.y, m_eViewMode, BuildRenderRequest(0, true, true), m_pDoc->m_ravoImageData,
                           psVoxelValue);
}

C3DVectorD CRavoWnd::ClientToVolume(CPoint pt) const {
  short value = 0;
  return PickAt(pt, &value);
}

double CRavoWnd::GetSculptRadius(CPoint point) const {
  CSmartLog_ log(m_iLogChannel, L"4a7A| CRavoWnd::GetSculptRadius(point = (%d, %d))", point.x, point.y);
  const CRavoImageData& data = m_pDoc->m_ravoImageData;
  const double phi = data.dFOVAngleDegrees * M_PI / 180.0;
  const double r = XYZSettings().fRavoCarverDiameterMM / 2.0;
  const CAttitude& a = GetRavoAttitude(false);
  const double m = m_pDoc->GetVoxelSizeMM();
  const double d = m_pDoc->GetRavoDistanceToEye(m_eViewMode);
  // Parallel projection: the visible half height is the same at any depth. A 10 mm brush at 400
  // voxels of 0.25 mm with a 90 degree field of view gives 5 / (400 * 1 * 0.25) = 0.05.
  if (data.iProjectionMethod == 1) return r / (d * std::tan(phi / 2) * m);
  if (data.iProjectionMethod == 0) {
    // Perspective: the visible half height grows with depth, so the surface under the cursor is
    // picked and its distance from the eye measured along the viewing direction. At a depth of 50
    // mm and 90 degrees, a 5 mm radius gives 0.1. This costs one synchronous pick per call.
    const C3DVectorD p = ClientToVolume(point);
    const C3DVectorD eye = (a.v3dpoi - a.v3dfore * d) * m;
    const double depth = (p - eye).Dot(a.v3dfore);
    return r / (std::tan(phi / 2) * depth);
  }
  return 0;
}

CRect CRavoWnd::GetBrushRect(CPoint point) const {
  const double radius = GetSculptRadius(point);
  int half = 5;
  if (std::isfinite(radius) && radius > 0) {
    // The radius is a fraction of half the image height: 0.05 in an image 600 pixels high is 15
    // pixels, hence a square of side 30.
    const double x = GetImageRect().Height() * 0.5 * radius;
    half = static_cast<int>(std::floor(x + 0.5));
  }
  return CRect(point.x - half, point.y - half, point.x + half, point.y + half);
}

void CRavoWnd::Draw(CDC* pDC, const RECT& rect) {
  CSmartLog_ log(m_iLogChannel, L"1D9z| CRavoWnd::Draw()");
  if (HasImage()) {
    // Only a full-quality image with the orientation indicator switched on takes the base's
    // drawing; the images of a running drag are just copied.
    if (m_bShowingHighRes && m_pDoc->m_ravoImageData.uiOrientationIndicatorPos != 0)
      CBitmapWnd::Draw(pDC, rect);
    else
      BlitImage(pDC);
    if (m_bShowsAirway && m_pDoc->HasAirwayAnalysis()) DrawVolumeLabel(pDC, rect);
  }
  // The cross marks where the slices cross, at the picture's centre: only the XYZ window's rendering
  // follows the slices; the airway window renders its own attitude whatever the flag says.
  if (m_pDoc->m_bSyncRavo && m_eViewMode != 3) DrawSyncCross(pDC, rect);
}

void CRavoWnd::DrawSyncCross(CDC* pDC, const RECT& update) const {
  if (!(m_eCursorViewStyle & kStyleCross)) return;
  const CRect image = GetImageRect();
  const CRect u(update);
  const int cx = (image.left + image.right) / 2, cy = (image.top + image.bottom) / 2;
  const int h = image.Height();
  // A COLORREF keeps red in its lowest byte, so 0x0000FF is red.
  const COLORREF white = 0xFFFFFF, green = 0x00FF00, red = 0x0000FF;
  auto line = [pDC](COLORREF colour, int x0, int y0, int x1, int y1) {
    pDC->SetPen(0, 1, colour);
    pDC->MoveTo(x0, y0);
    pDC->LineTo(x1, y1);
  };
  if (m_eCursorViewStyle & kStyleShortCross) {
    // The short style draws four ticks, each a tenth of the image height long: 60 pixels for a
    // height of 600. They start at the edges of the update rectangle, not of the image.
    const int m = static_cast<int>(h * 0.1);
    line(green, cx, u.top, cx, u.top + m);
    line(green, cx, u.bottom, cx, u.bottom - m);
    line(red, u.left, cy, u.left + m, cy);
    line(red, u.right, cy, u.right - m, cy);
    return;
  }
  // The long style leaves the middle free by insetting the image by 30% of its height on each
  // side: 180 pixels for a height of 600. The lines below end at this inner rectangle, and the
  // ellipse fills it; a picture too narrow for the inset gets no ellipse.
  const int m = static_cast<int>(h * 0.3);
  const CRect inner(image.left + m, image.top + m, image.right - m, image.bottom - m);
  if (QImage* pImage = pDC->GetImage(); pImage && inner.Width() > 0 && inner.Height() > 0) {
    CPoint corners[2] = {CPoint(inner.left, inner.top), CPoint(inner.right, inner.bottom)};
    // QPainter draws on the image directly and bypasses the DC's mapping, so the corners are
    // converted to device coordinates first.
    pDC->LPtoDP(corners, 2);
    QPainter painter(pImage);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.setBrush(Qt::NoBrush);
    // QRect built from two points includes its bottom right corner, whereas CRect does not; hence
    // the -1.
    painter.drawEllipse(QRect(QPoint(corners[0].x, corners[0].y), QPoint(corners[1].x - 1, corners[1].y - 1)));
  }
  (void)white;
  line(green, cx, u.top, cx, inner.top);
  line(green, cx, u.bottom, cx, inner.bottom);
  line(red, u.left, cy, inner.left, cy);
  line(red, u.right, cy, inner.right, cy);
}

QImage CRavoWnd::RenderToBitmap(const RECT& rect, BOOL bShowRulers) {
  const int style = m_eCursorViewStyle;
  // Style 1 has neither cross bit set, so the exported picture comes out without the cross. The
  // user's style is put back afterwards.
  m_eCursorViewStyle = 1;
  QImage image = CBitmapWnd::RenderToBitmap(rect, bShowRulers);
  m_eCursorViewStyle = style;
  return image;
}

// Handles the six cut commands and leaves the rest to the base. The first normalOf call only
// recognises the command; the normal that is used is computed again after attitude 1 may have been
// replaced.
BOOL CRavoWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  C3DVectorD normal;
  bool bCut = true;
  const auto normalOf = [this](UINT id, C3DVectorD& n) {
    const CAttitude& a = m_pDoc->GetAttitude(1);
    switch (id) {
      case ID_CUT_X_PLUS: n = a.v3dright; return true;
      case ID_CUT_X_MINUS: n = -a.v3dright; return true;
      case ID_CUT_Y_PLUS: n = -a.v3dfore; return true;
      case ID_CUT_Y_MINUS: n = a.v3dfore; return true;
      case ID_CUT_Z_PLUS: n = a.v3dup; return true;
      case ID_CUT_Z_MINUS: n = -a.v3dup; return true;
      default: return false;
    }
  };
  bCut = normalOf(nID, normal);
  if (!bCut) return CBitmapWnd::OnCmdMsg(nID, nCode, pExtra);
  // With an extra pointer the caller only asks whether the command is available: the answer is
  // yes, and no plane is added.
  if (nCode == CN_COMMAND && pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  if (m_pDoc->GetCurrentLayoutTab() == 3) m_pDoc->CopyAttitude(7, 1);
  normalOf(nID, normal);  // attitude 1 may have changed
  m_pDoc->m_cutPlanes.AddCutPlane(CCutPlane{m_pDoc->GetAttitude(1).v3dpoi, normal});
  return TRUE;
}
