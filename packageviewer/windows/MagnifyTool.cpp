/*
 * Draws a round magnifying lens over a target window out of a snapshot of its picture. Capture
 * must come before MoveTo can draw; without a snapshot MoveTo only records centre and rectangle.
 * Each move restores what the old circle covered and draws the new one enlarged, with m_rcPrevLens
 * linking one move to the next. The target is neither owned nor deleted here.
 */
#include "packageviewer/windows/MagnifyTool.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pellar {

namespace {
int PrimaryScreenHeight() {
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  return pScreen ? pScreen->geometry().height() : 0;
}

// The circle inside a lens square whose right and bottom edges are inclusive.
void LensRegion(CRgn& region, const RECT& square) {
  region.CreateEllipticRgn(square.left, square.top, square.right + 1, square.bottom + 1);
}
}  // namespace

// A negative screenHeight stands for the primary screen's height, or 0 without a screen. A height
// of 1080 gives a lens of 172 pixels.
CMagnifyTool::CMagnifyTool(CWnd* pTarget, int width, int height, int screenHeight)
    : m_hTarget(pTarget),
      m_nWidth(width),
      m_nHeight(height),
      m_nLensSize(static_cast<int>((screenHeight < 0 ? PrimaryScreenHeight() : screenHeight) / 6.25)) {}

CMagnifyTool::~CMagnifyTool() { ReleaseSnapshot(); }

void CMagnifyTool::SetTransparent(BOOL bTransparent) {
  // The window is drawn after its siblings while transparent; the layer paints every window over
  // its own picture, so only the flag is kept.
  m_bTransparent = bTransparent;
}

void CMagnifyTool::Show() {
  SetTransparent(TRUE);
  m_hTarget->ShowWindow(SW_SHOW);
  m_hTarget->UpdateWindow();
  if (QWidget* pWidget = m_hTarget->GetWidget()) pWidget->raise();
}

void CMagnifyTool::Capture(CDC* pDC) {
  ReleaseSnapshot();
  m_hSnapshot = QImage(std::max(0, m_nWidth), std::max(0, m_nHeight), QImage::Format_RGB32);
  // Black remains wherever the copy below delivers no pixels.
  m_hSnapshot.fill(0xFF000000u);
  m_hSnapshotDC = std::make_unique<CDC>(&m_hSnapshot);
  m_hSnapshotDC->BitBlt(0, 0, m_nWidth, m_nHeight, pDC, 0, 0, SRCCOPY);
}

void CMagnifyTool::ReleaseSnapshot() {
  // The context draws on the image, so it goes first.
  m_hSnapshotDC.reset();
  m_hSnapshot = QImage();
}

void CMagnifyTool::MoveTo(int x, int y, BOOL bForce) {
  m_ptCenter = POINT{x, y};
  const int s = m_nLensSize, h = s / 2;
  // Both edges are inclusive: size 172 at x = 200 covers 114 to 285.
  m_rcLens = CRect(x - h, y - h, x - h + s - 1, y - h + s - 1);
  if (!m_hSnapshotDC) return;
  CDC* pDC = m_hTarget->GetDC();
  // An unmoved lens needs no drawing. bForce draws it regardless and skips the restoring of the
  // old circle.
  if (!bForce && CRect(m_rcLens) == CRect(m_rcPrevLens)) {
    m_hTarget->ReleaseDC(pDC);
    return;
  }
  if (!bForce) {
    CRgn previous, current, uncovered;
    LensRegion(previous, m_rcPrevLens);
    LensRegion(current, m_rcLens);
    // CombineRgn needs an existing region as its destination. The difference is the crescent the
    // lens has left, so the area under the new circle is not first painted back.
    uncovered.CreateRectRgn(0, 0, 0, 0);
    uncovered.CombineRgn(&previous, &current, RGN_DIFF);
    pDC->SelectClipRgn(&uncovered);
    pDC->BitBlt(0, 0, m_nWidth, m_nHeight, m_hSnapshotDC.get(), 0, 0, SRCCOPY);
    pDC->SelectClipRgn(nullptr);
  }
  CRgn lens;
  LensRegion(lens, m_rcLens);
  pDC->SelectClipRgn(&lens);
  const int oldMode = pDC->SetStretchBltMode(HALFTONE);
  const int left = m_rcLens.left, top = m_rcLens.top;
  // Cut at the window's right and bottom edges; the source size below shrinks along with it, so
  // the magnification stays the same.
  const int width = std::min<int>(m_nWidth - 1, m_rcLens.right) - left + 1;
  const int height = std::min<int>(m_nHeight - 1, m_rcLens.bottom) - top + 1;
  // Side of the source square: with size 172 and zoom 2 it is 86, so for x = 200 the source starts
  // at 157 and the centre stays under the lens. m_nZoom must not be 0.
  const int a = s / m_nZoom;
  pDC->StretchBlt(left, top, width, height, m_hSnapshotDC.get(), x - a / 2, y - a / 2, width / m_nZoom,
                  height / m_nZoom, SRCCOPY);
  pDC->SetStretchBltMode(oldMode);
  pDC->SelectClipRgn(nullptr);
  m_rcPrevLens = m_rcLens;
  m_hTarget->ReleaseDC(pDC);
}

}  // namespace pellar
