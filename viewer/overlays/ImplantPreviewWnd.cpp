/*
 * Renders an implant into an image and lays that image, with optional rulers, over the control's
 * device context. DrawItem drives the work: it reserves the ruler margins, lets DrawImplant render
 * through OpenGL and copy the pixels back, then has DrawRulers add the ticks. The view size in
 * millimetres, worked out by GetViewSize, links the two, so the ticks match the scale of the
 * picture. The preview's own implant is moved and turned at each drawing, so its pose has no
 * meaning outside.
 */
#include "viewer/overlays/ImplantPreviewWnd.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gl/Gl.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/overlays/ImplantOverlay.h"

namespace {

// COLORREF keeps red in its lowest byte while a QRgb keeps blue there, so the channels are taken
// out one by one.
QColor ToQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

// Tick length class of tick i: every tenth long, every fifth middle, else short.
int TickReach(long i) { return i % 10 == 0 ? 13 : (i % 5 == 0 ? 10 : 6); }

QString Label(long value) { return QString::fromStdString(plat::FormatText("%ld", value)); }

}  // namespace

// Constructor and destructor are defined here because the header only declares CImplantOverlay,
// and unique_ptr needs the complete type to delete it.
CImplantPreviewWnd::CImplantPreviewWnd() = default;

CImplantPreviewWnd::~CImplantPreviewWnd() = default;

// DrawImplant repositions the implant, so it works on a copy. Later changes to the caller's
// implant show only after another call.
void CImplantPreviewWnd::SetImplant(const CImplantOverlay* pImplant) {
  m_pImplant = pImplant ? std::make_unique<CImplantOverlay>(*pImplant) : nullptr;
}

void CImplantPreviewWnd::OnDestroy() {
  m_pImplant.reset();
  m_pTarget.reset();
  COwnerDrawStatic::OnDestroy();
}

// Keeps the view's proportions equal to the rectangle's, so nothing is stretched. With radius 2,
// length 10 and 200 x 400 pixels the aspect is 0.5 and the scaled length 5 exceeds the diameter 4,
// giving a view of 5.5 x 11 mm. The width w must be positive, since the aspect can be a divisor.
void CImplantPreviewWnd::GetViewSize(double radius, double length, int w, int h, double& viewWidth,
                                     double& viewHeight) {
  const double aspect = h > 0 ? static_cast<double>(w) / h : 1.0;
  const double diameter = 2 * radius;
  const double scaledLength = length * aspect;
  viewWidth = 1.1 * std::max(diameter, scaledLength);
  viewHeight = 1.1 * (diameter >= scaledLength ? diameter / aspect : length);
}

void CImplantPreviewWnd::DrawItem(CDC& dc, const RECT& rcItem) {
  const int width = rcItem.right - rcItem.left, height = rcItem.bottom - rcItem.top;
  if (width <= 0 || height <= 0 || !dc.GetImage()) return;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(ToQColor(m_crBackground));
  const RECT rcLocal{0, 0, width, height};
  RECT rcDraw = rcLocal;
  // The margin comes off the left, right and bottom: a 240 x 300 item leaves 180 x 270 pixels for
  // the implant.
  if (m_bShowRulers) {
    rcDraw.left += kRulerMargin;
    rcDraw.right -= kRulerMargin;
    rcDraw.bottom -= kRulerMargin;
  }
  double viewWidth = 0, viewHeight = 0;
  if (rcDraw.right > rcDraw.left && rcDraw.bottom > rcDraw.top) {
    DrawImplant(image, rcDraw, viewWidth, viewHeight);
    // DrawImplant sets the view size before it touches OpenGL, so the rulers appear even when
    // rendering fails.
    if (m_pImplant && m_bShowRulers) DrawRulers(image, rcLocal, rcDraw, viewWidth, viewHeight);
  }
  QPainter painter(dc.GetImage());
  painter.drawImage(rcItem.left, rcItem.top, image);
}

void CImplantPreviewWnd::DrawImplant(QImage& image, const RECT& rcDraw, double& viewWidth, double& viewHeight) {
  const int w = rcDraw.right - rcDraw.left, h = rcDraw.bottom - rcDraw.top;
  if (!m_pImplant) return;
  double radius = 0, lowest = 0, highest = 0;
  m_pImplant->GetModelExtent(radius, lowest, highest);
  const double length = highest - lowest;
  // Shifts the implant so that the middle of its extent lies at height 0. For an extent of -2 to
  // 10 the middle is 4: the upper jaw gets a = -4 and the lower a = 4, and both span -6 to 6.
  const double a = (m_bUpperJaw ? -1.0 : 1.0) * (lowest + highest) / 2;
  m_pImplant->MoveTo(0, 0, a);
  m_pImplant->SetAxis(C3DVectorD(0, 0, m_bUpperJaw ? 1.0 : -1.0), C3DVectorD(0, 1, 0));
  GetViewSize(radius, length, w, h, viewWidth, viewHeight);

  if (!m_pTarget) {
    m_pTarget = std::make_unique<plat::GlOffscreenTarget>();
    if (!m_pTarget->Create(w, h)) {
      // Dropping the failed target makes the next drawing try again.
      m_pTarget.reset();
      return;
    }
  }
  if ((m_pTarget->Width() != w || m_pTarget->Height() != h) && !m_pTarget->Resize(w, h)) return;
  if (!m_pTarget->MakeCurrent()) return;
  glClearColor(GetRValue(m_crBackground) / 255.0f, GetGValue(m_crBackground) / 255.0f,
               GetBValue(m_crBackground) / 255.0f, 1.0f);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // With the translation below, depths from z = 20 down to z = -90 are visible.
  glOrtho(-viewWidth / 2, viewWidth / 2, -viewHeight / 2, viewHeight / 2, -10, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslated(0, 0, -10);  // the camera at (0, 0, 10) looking at the origin, y up

  glDisable(GL_LIGHTING);
  glBegin(GL_LINES);
  glColor3ub(255, 0, 0);
  // The red line lies at the implant's placement height, not at the middle of the view.
  glVertex3d(viewWidth / 2, a, 0);
  glVertex3d(-viewWidth / 2, a, 0);
  glColor3ub(0, 255, 0);
  glVertex3d(0, -viewHeight / 2, 0);
  glVertex3d(0, viewHeight / 2, 0);
  glEnd();

  C3DSlicePlane plane;
  plane.vectNormal = C3DVectorD(0, -1, 0);
  plane.vectVertical = C3DVectorD(0, 0, 1);
  plane.vectCenter = C3DVectorD(0, 0, 0);
  plane.fMMPerVoxel = 1;
  m_pImplant->Render(&plane, 0, FALSE);
  glFlush();

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
  const bool bRead = m_pTarget->ReadPixels(pixels.data(), plat::GlOffscreenTarget::PixelOrder::Bgra);
  // Released whether or not the read succeeded, but only after it, since reading needs the current
  // context.
  m_pTarget->ReleaseCurrent();
  if (!bRead) return;
  // OpenGL rows run bottom-up.
  for (int y = 0; y < h; ++y) {
    auto* pLine = reinterpret_cast<std::uint32_t*>(image.scanLine(rcDraw.top + y)) + rcDraw.left;
    const std::uint32_t* pSource = pixels.data() + static_cast<std::size_t>(h - 1 - y) * w;
    for (int x = 0; x < w; ++x) pLine[x] = pSource[x] | 0xFF000000u;
  }
}

void CImplantPreviewWnd::DrawRulers(QImage& image, const RECT& rcItem, const RECT& rcDraw, double viewWidth,
                                    double viewHeight) const {
  if (viewWidth <= 0 || viewHeight <= 0) return;
  QPainter painter(&image);
  painter.setPen(QPen(ToQColor(m_crRuler), 1));
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(8);
  painter.setFont(font);

  // Horizontal ruler: a band 20 pixels high at the bottom, across the drawing rectangle.
  const int bottom = rcItem.bottom;
  const double bandWidth = rcDraw.right - rcDraw.left;
  const double pxPerMmX = bandWidth / viewWidth;
  const double centreX = rcDraw.left + bandWidth / 2;
  const long halfX = static_cast<long>(viewWidth / 2);
  for (long i = 0; i <= halfX; ++i) {
    for (int side : {1, -1}) {
      if (i == 0 && side < 0) continue;
      const int x = static_cast<int>(std::lround(centreX + side * i * pxPerMmX));
      painter.drawLine(x, bottom - TickReach(i), x, bottom - 2);
      if (i % 10 == 0) {
        const QRect box = side > 0 ? QRect(x - 20, bottom - 25, 42, 12) : QRect(x - 22, bottom - 25, 42, 12);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, Label(side * i));
      }
    }
  }

  // Vertical ruler: a band 20 pixels wide at the left, along the drawing rectangle's height.
  const int left = rcItem.left;
  const double bandHeight = rcDraw.bottom - rcDraw.top;
  const double pxPerMmY = bandHeight / viewHeight;
  const double centreY = rcDraw.top + bandHeight / 2;
  const long halfY = static_cast<long>(viewHeight / 2);
  // Labels count positive downwards for the upper jaw and upwards for the lower: ten millimetres
  // below the centre reads 10 or -10.
  const long sign = m_bUpperJaw ? 1 : -1;
  for (long i = 0; i <= halfY; ++i) {
    for (int side : {1, -1}) {  // +1 downwards
      if (i == 0 && side < 0) continue;
      const int y = static_cast<int>(std::lround(centreY + side * i * pxPerMmY));
      painter.drawLine(left + 2, y, left + TickReach(i), y);
      if (i % 10 == 0)
        painter.drawText(QRect(left + 15, y - 6, 40, 12), Qt::AlignLeft | Qt::AlignVCenter, Label(sign * side * i));
    }
  }
}
