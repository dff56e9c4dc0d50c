/*
 * Paints a magnifying lens straight into the window's backing image. TakeSnapshot keeps a separate
 * copy of the picture; MoveLens uses it to repair what the old lens leaves behind, and DrawLens to
 * fill the new one, so the lens does not magnify its own output. m_rectPrevious links one move to
 * the next. Without a snapshot nothing is repaired or magnified, though an outline is still drawn.
 */
#include "viewer/model/widgets/MagnifyTool.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

namespace {

// The lens shape of an inclusive rectangle (right + 1, bottom + 1).
QPainterPath LensShape(const RECT& r, bool bCircular) {
  QPainterPath path;
  const QRectF rect(r.left, r.top, r.right + 1 - r.left, r.bottom + 1 - r.top);
  if (bCircular)
    path.addEllipse(rect);
  else
    path.addRect(rect);
  return path;
}

int LensScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

}  // namespace

// The size is cut to a whole number: a screen 1080 high gives 172. Without a screen it is 0.
CMagnifyTool::CMagnifyTool(CWnd* pWnd, int nWidth, int nHeight)
    : m_nLensSize(static_cast<int>(LensScreenHeight() / 6.25)), m_pWnd(pWnd), m_nWidth(nWidth), m_nHeight(nHeight) {}

CMagnifyTool::~CMagnifyTool() = default;

void CMagnifyTool::Show(BOOL bTransparent) {
  QWidget* widget = m_pWnd ? m_pWnd->GetWidget() : nullptr;
  if (!widget) return;
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, bTransparent != FALSE);
  widget->show();
  widget->update();
  widget->raise();
  widget->activateWindow();
}

void CMagnifyTool::TakeSnapshot(const QImage& source) {
  ReleaseSnapshot();
  m_snapshot = QImage(m_nWidth, m_nHeight, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so black covers what a smaller source leaves bare.
  m_snapshot.fill(Qt::black);
  QPainter painter(&m_snapshot);
  painter.drawImage(QPoint(0, 0), source, QRect(0, 0, m_nWidth, m_nHeight));
}

void CMagnifyTool::ReleaseSnapshot() { m_snapshot = QImage(); }

void CMagnifyTool::MoveLens(int x, int y, BOOL bForce) {
  m_nCenterX = x;
  m_nCenterY = y;
  const int h = m_nLensSize / 2;
  // Inclusive corners: size 172 centred on x = 100 spans 14 to 185.
  m_rectLens = RECT{x - h, y - h, x - h + m_nLensSize - 1, y - h + m_nLensSize - 1};
  const bool same = m_rectLens.left == m_rectPrevious.left && m_rectLens.top == m_rectPrevious.top &&
                    m_rectLens.right == m_rectPrevious.right && m_rectLens.bottom == m_rectPrevious.bottom;
  if (!m_pWnd || (!bForce && same)) return;
  QImage& target = m_pWnd->BackingImage();
  if (!bForce && !m_snapshot.isNull()) {
    QPainter painter(&target);
    // Only the uncovered part of the old lens is restored; the overlap is left for DrawLens to
    // paint.
    painter.setClipPath(LensShape(m_rectPrevious, m_bCircular).subtracted(LensShape(m_rectLens, m_bCircular)));
    painter.drawImage(QPoint(0, 0), m_snapshot);
  }
  DrawLens(target);
  if (m_bOutline) {
    QPainter painter(&target);
    painter.setBrush(Qt::NoBrush);
    const RECT& r = m_rectLens;
    if (m_bCircular) {
      painter.setPen(QPen(Qt::black, 1));
      painter.drawEllipse(QRect(r.left + 1, r.top + 1, r.right - r.left - 1, r.bottom - r.top - 1));
      painter.setPen(QPen(Qt::white, 1));
      painter.drawEllipse(QRect(r.left + 2, r.top + 2, r.right - r.left - 3, r.bottom - r.top - 3));
    } else {
      painter.setPen(QPen(Qt::black, 1));
      // A one-pixel pen reaches one pixel past the given width, so right - left ends on the
      // inclusive right edge.
      painter.drawRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
      painter.setPen(QPen(Qt::white, 1));
      painter.drawRect(QRect(r.left + 2, r.top + 2, r.right - r.left - 4, r.bottom - r.top - 4));
    }
  }
  m_rectPrevious = m_rectLens;
  if (QWidget* widget = m_pWnd->GetWidget()) widget->update();
}

void CMagnifyTool::DrawLens(QImage& target) {
  if (m_snapshot.isNull() || m_nFactor < 1) return;
  QPainter painter(&target);
  painter.setClipPath(LensShape(m_rectLens, m_bCircular));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const RECT& r = m_rectLens;
  if (m_bLensMode) {
    const int w = std::min(m_nWidth - 1, static_cast<int>(r.right)) - r.left + 1;
    const int v = std::min(m_nHeight - 1, static_cast<int>(r.bottom)) - r.top + 1;
    // The source shrinks with the trimmed target to keep the scale. Size 172 at factor 2 gives k =
    // 43; a lens from 14 in an image 150 wide has w = 136 and reads 68 source pixels.
    const int k = m_nLensSize / m_nFactor / 2;
    if (w > 0 && v > 0)
      painter.drawImage(QRectF(r.left, r.top, w, v),
                        m_snapshot, QRectF(m_nCenterX - k, m_nCenterY - k, w / m_nFactor, v / m_nFactor));
  } else {
    // A snapshot point p lands at (1 - factor) * centre + factor * p, so the centre maps to
    // itself: at factor 2 and centre 100, 100 stays and 110 goes to 120.
    painter.drawImage(QRectF((1 - m_nFactor) * m_nCenterX, (1 - m_nFactor) * m_nCenterY, m_nWidth * m_nFactor,
                             m_nHeight * m_nFactor),
                      m_snapshot, QRectF(0, 0, m_nWidth, m_nHeight));
  }
  ++m_nDraws;
}
