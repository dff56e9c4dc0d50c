/*
 * A progress bar driven by PBM_ messages and painted as two solid rectangles. DefWindowProc holds
 * the range, position, step and colours and asks for a repaint once a widget exists; OnPaint works
 * out the bar's length from that state alone. Messages it does not know go on to CWnd.
 */
#include "platform/ui/widgets/ProgressCtrl.h"

#include <algorithm>

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  nLower = m_nLower;
  nUpper = m_nUpper;
}

BOOL CProgressCtrl::ModifyStyle(DWORD dwRemove, DWORD dwAdd) {
  const DWORD dwOld = m_dwStyle;
  m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
  // FALSE means that the bits were already as asked, in which case nothing is repainted.
  if (m_dwStyle == dwOld) return FALSE;
  if (GetWidget()) Invalidate(TRUE);
  return TRUE;
}

void CProgressCtrl::SetFont(const QFont& font) {
  m_font = font;
  if (GetWidget()) Invalidate(FALSE);
}

LRESULT CProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const auto clamp = [this](long long pos) {
    // The limits are ordered first because std::clamp requires low <= high, and a caller may set a
    // range with the lower limit above the upper.
    return static_cast<int>(std::clamp<long long>(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper)));
  };
  // Returns the position before the move, which is the answer to the messages that use it, and
  // repaints only if the limited position differs.
  const auto move = [&](int nPos) {
    const int nOld = m_nPos;
    m_nPos = clamp(nPos);
    if (m_nPos != nOld && GetWidget()) Invalidate(FALSE);
    return static_cast<LRESULT>(nOld);
  };
  switch (message) {
    case PBM_SETRANGE32:
      m_nLower = static_cast<int>(wParam);
      m_nUpper = static_cast<int>(lParam);
      // A narrower range can leave the old position outside, so it is limited again: 80 becomes 50
      // when the range turns into 0 to 50.
      m_nPos = clamp(m_nPos);
      if (GetWidget()) Invalidate(FALSE);
      return 0;
    case PBM_GETRANGE:
      if (auto* pRange = reinterpret_cast<PBRANGE*>(lParam)) *pRange = {m_nLower, m_nUpper};
      return static_cast<LRESULT>(wParam ? m_nLower : m_nUpper);
    case PBM_GETPOS:
      return m_nPos;
    case PBM_SETPOS:
      return move(static_cast<int>(wParam));
    case PBM_DELTAPOS:
      return move(static_cast<int>(static_cast<long long>(m_nPos) + static_cast<int>(wParam)));
    case PBM_SETSTEP: {
      const int nOld = m_nStep;
      m_nStep = static_cast<int>(wParam);
      return nOld;
    }
    case PBM_STEPIT: {
      long long next = static_cast<long long>(m_nPos) + m_nStep;
      // Past the upper limit the excess carries on from the lower one: in 0 to 100, a step of 10
      // from 95 gives 105 and lands on 5. A negative step does not wrap; it stops at the lower
      // limit.
      if (next > m_nUpper) next = m_nLower + (next - m_nUpper);
      return move(static_cast<int>(next));
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = m_crBar;
      // CLR_DEFAULT is stored as it comes and turned into a real colour only in OnPaint.
      m_crBar = static_cast<COLORREF>(lParam);
      if (GetWidget()) Invalidate(FALSE);
      return static_cast<LRESULT>(old);
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = m_crBk;
      m_crBk = static_cast<COLORREF>(lParam);
      if (GetWidget()) Invalidate(FALSE);
      return static_cast<LRESULT>(old);
    }
    default:
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

void CProgressCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(client, m_crBk == CLR_DEFAULT ? RGB(230, 230, 230) : m_crBk);
  const long long span = static_cast<long long>(m_nUpper) - m_nLower;
  // An empty or reversed range shows the background alone, and the divisions below never see a
  // zero span.
  if (span <= 0) return;
  const long long done = static_cast<long long>(m_nPos) - m_nLower;
  CRect bar = client;
  if (m_dwStyle & PBS_VERTICAL)
    bar.top = client.bottom - static_cast<int>(done * client.Height() / span);
  else
    bar.right = client.left + static_cast<int>(done * client.Width() / span);
  dc.FillSolidRect(bar, m_crBar == CLR_DEFAULT ? RGB(6, 176, 37) : m_crBar);
}
