/*
 * Shows an angle as a filled half-disc with a reference line and lets the user turn it with the
 * mouse. Pressing the button stores the direction from the centre to the pointer. Each move
 * measures the turn since the stored direction, adds it to the angle within 0 to 180 degrees and
 * stores the new direction. A changed angle is posted to the parent and the control is redrawn.
 */
#include "viewer/recon/widgets/AngleCtrl.h"

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/ui/gdi/DC.h"
#include "viewer/core/RegisteredMessages.h"

namespace {

// Treats both signs alike: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(double x) { return static_cast<int>(x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)); }

constexpr double kDegrees = std::numbers::pi / 180.0;

}  // namespace

CAngleCtrl::CAngleCtrl() : m_crFill(RGB(0, 255, 0)), m_crLine(RGB(0, 0, 0)) {}

BOOL CAngleCtrl::OnEraseBkgnd(CDC*) { return TRUE; }  // the area outside the disc is not painted

void CAngleCtrl::DrawItem(CDC& dc, const RECT& rcItem) {
  const int r = std::min(rcItem.right - rcItem.left, rcItem.bottom - rcItem.top) / 2;
  const int cx = (rcItem.left + rcItem.right) / 2, cy = (rcItem.top + rcItem.bottom) / 2;
  const double theta = m_dReference - m_dAngle;
  if (QImage* pImage = dc.GetImage()) {
    // The half-disc from direction theta + 180 counterclockwise to theta.
    QPainter painter(pImage);
    painter.setPen(QPen(QColor(GetRValue(m_crLine), GetGValue(m_crLine), GetBValue(m_crLine)), 1));
    painter.setBrush(QColor(GetRValue(m_crFill), GetGValue(m_crFill), GetBValue(m_crFill)));
    // Qt takes pie angles in sixteenths of a degree, with positive spans counterclockwise.
    painter.drawPie(QRect(cx - r, cy - r, 2 * r, 2 * r), RoundHalfAway((theta + 180) * 16), 180 * 16);
  }
  CDCDrawState state(dc);
  dc.SetPen(PS_SOLID, 1, m_crLine);
  dc.MoveTo(cx, cy);
  // Screen y grows downwards, so the sine is subtracted.
  dc.LineTo(cx + RoundHalfAway(std::cos(m_dReference * kDegrees) * r),
            cy - RoundHalfAway(std::sin(m_dReference * kDegrees) * r));
}

// Gives the vector from the centre with y pointing up, so that the angles have their usual sense.
CPoint CAngleCtrl::VectorTo(CPoint point) const {
  CRect client;
  GetClientRect(&client);
  return CPoint(point.x - (client.left + client.right) / 2, (client.top + client.bottom) / 2 - point.y);
}

void CAngleCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  m_ptLast = VectorTo(point);
  // The centre itself has no direction; straight up stands in, which keeps the length from being
  // zero in the division on the next move.
  if (m_ptLast.x == 0 && m_ptLast.y == 0) m_ptLast = CPoint(0, 1);
  m_iDragging = 1;
  // With the capture, moves and the release still arrive when the pointer leaves the control.
  SetCapture();
  COwnerDrawStatic::OnLButtonDown(nFlags, point);
}

void CAngleCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  m_iDragging = 0;
  ReleaseCapture();
  COwnerDrawStatic::OnLButtonUp(nFlags, point);
}

void CAngleCtrl::OnMouseMove(UINT nFlags, CPoint point) {
  if (!m_iDragging || !(nFlags & MK_LBUTTON)) {
    COwnerDrawStatic::OnMouseMove(nFlags, point);
    return;
  }
  const CPoint a = VectorTo(point);
  // At the centre there is no direction and the division below would be by zero.
  if (a.x == 0 && a.y == 0) return;
  const double dot = static_cast<double>(a.x) * m_ptLast.x + static_cast<double>(a.y) * m_ptLast.y;
  const double lengths = std::hypot(double(a.x), double(a.y)) * std::hypot(double(m_ptLast.x), double(m_ptLast.y));
  const double cosine = dot / lengths;
  // Rounding may take the cosine just outside -1..1: no turn then.
  if (!(cosine >= -1.0 && cosine <= 1.0)) return;
  float phi = static_cast<float>(std::acos(cosine));
  // The arc cosine has no sign; the cross product supplies it. From (0, 1) to (1, 0) it is 1, so
  // clockwise turns raise the angle.
  if (static_cast<double>(a.x) * m_ptLast.y - static_cast<double>(m_ptLast.x) * a.y < 0) phi = -phi;
  if (std::fabs(phi) < 1e-6f) return;
  const double dOld = m_dAngle;
  const float fTurn = static_cast<float>(phi * 57.29577951308232);
  const double dNew = std::clamp(dOld + fTurn, 0.0, 180.0);
  // Stored even when the angle is held at a limit, so turning back takes effect at once.
  m_ptLast = a;
  m_dAngle = dNew;
  const float fNew = static_cast<float>(dNew);
  if (std::fabs(static_cast<float>(dOld) - fNew) >= 1e-6f) {
    // The float's bits travel in the WPARAM, so the receiver must turn them back into a float, not
    // convert the number.
    if (CWnd* pParent = GetParent())
      pParent->PostMessage(WMU_UPDATE_ANGLE, static_cast<WPARAM>(std::bit_cast<std::uint32_t>(fNew)), 0);
    Invalidate(TRUE);
  }
}
