/*
 * Keeps the scroll state in m_si and treats the QScrollBar as a mere display of it. SetScrollInfo
 * limits the position and copies the state to the bar through UpdateBar; user actions come back
 * through OnBarAction, which calls OnHScroll and then returns the slider to the stored position.
 * Painting passes DrawItem the area that GetItemRect leaves above the bar.
 */
#include "platform/ui/widgets/OwnerDrawStatic.h"

#include <QAbstractSlider>
#include <QScrollBar>
#include <algorithm>

COwnerDrawStatic::~COwnerDrawStatic() = default;

void COwnerDrawStatic::ModifyStyle(DWORD dwRemove, DWORD dwAdd) {
  m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
  // Before the window exists only the bits are kept; OnCreate calls this again with no changes to
  // make the bar they ask for.
  if (!GetWidget()) return;
  if ((m_dwStyle & WS_HSCROLL) && !m_pBar) {
    m_pBar = new QScrollBar(Qt::Horizontal, GetWidget());
    QObject::connect(m_pBar, &QAbstractSlider::actionTriggered, m_pBar, [this](int action) { OnBarAction(action); });
    m_pBar->show();
  } else if (!(m_dwStyle & WS_HSCROLL) && m_pBar) {
    delete m_pBar;
    m_pBar = nullptr;
  }
  PlaceBar();
  UpdateBar();
}

int COwnerDrawStatic::OnCreate() {
  ModifyStyle(0, 0);
  return 0;
}

BOOL COwnerDrawStatic::SetScrollInfo(int nBar, const SCROLLINFO& info, BOOL) {
  if (nBar != SB_HORZ) return FALSE;
  // The masked fields are taken first and the position is limited afterwards, so a change of range
  // or page alone also pulls an old position back inside.
  if (info.fMask & SIF_RANGE) m_si.nMin = info.nMin, m_si.nMax = info.nMax;
  if (info.fMask & SIF_PAGE) m_si.nPage = info.nPage;
  if (info.fMask & SIF_POS) m_si.nPos = info.nPos;
  // The position within min .. max - page + 1; the page is kept as given, so that a page over the
  // whole of an emptied range still reads back.
  const long long last = std::max<long long>(m_si.nMin, m_si.nMax - std::max<long long>(m_si.nPage, 1) + 1);
  // Range 0 to 99 with page 10 gives a last position of 90. Range 0 to 0 with page 50 would give
  // -49, which the maximum with nMin raises to 0.
  m_si.nPos = static_cast<int>(std::clamp<long long>(m_si.nPos, m_si.nMin, last));
  UpdateBar();
  return TRUE;
}

BOOL COwnerDrawStatic::GetScrollInfo(int nBar, SCROLLINFO* pInfo, UINT nMask) const {
  if (nBar != SB_HORZ || !pInfo) return FALSE;
  if (nMask & SIF_RANGE) pInfo->nMin = m_si.nMin, pInfo->nMax = m_si.nMax;
  if (nMask & SIF_PAGE) pInfo->nPage = m_si.nPage;
  if (nMask & SIF_POS) pInfo->nPos = m_si.nPos;
  if (nMask & SIF_TRACKPOS) pInfo->nTrackPos = m_pBar ? m_pBar->sliderPosition() : m_si.nPos;
  pInfo->fMask = nMask;
  pInfo->cbSize = sizeof(SCROLLINFO);
  return TRUE;
}

int COwnerDrawStatic::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
  const int previous = m_si.nPos;
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = nPos;
  SetScrollInfo(nBar, info, bRedraw);
  return previous;
}

void COwnerDrawStatic::GetItemRect(RECT* pRect) const {
  GetClientRect(pRect);
  // Uses the same height as PlaceBar, so item and bar meet; the maximum avoids an inverted
  // rectangle when the client area is lower than the bar.
  if (m_pBar) pRect->bottom = std::max(pRect->top, pRect->bottom - m_pBar->sizeHint().height());
}

void COwnerDrawStatic::OnPaint() {
  CPaintDC dc(this);
  RECT rc;
  GetItemRect(&rc);
  DrawItem(dc, rc);
}

// Nothing fills the background, so DrawItem has to cover its whole rectangle.
BOOL COwnerDrawStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void COwnerDrawStatic::OnSize(UINT, int, int) { PlaceBar(); }

void COwnerDrawStatic::UpdateBar() {
  if (!m_pBar) return;
  const bool bEmpty = m_si.nMin >= m_si.nMax;
  const int page = static_cast<int>(std::max<UINT>(m_si.nPage, 1));
  m_pBar->blockSignals(true);
  // The range is set before the value, because Qt limits a value to the range in force.
  m_pBar->setRange(m_si.nMin, bEmpty ? m_si.nMin : std::max(m_si.nMin, m_si.nMax - page + 1));
  m_pBar->setPageStep(page);
  m_pBar->setSingleStep(1);
  m_pBar->setValue(m_si.nPos);
  m_pBar->setEnabled(!bEmpty);
  m_pBar->blockSignals(false);
}

void COwnerDrawStatic::PlaceBar() {
  if (!m_pBar || !GetWidget()) return;
  const int h = m_pBar->sizeHint().height();
  const QRect r = GetWidget()->rect();
  m_pBar->setGeometry(0, std::max(0, r.height() - h), r.width(), h);
}

void COwnerDrawStatic::OnBarAction(int action) {
  UINT code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
    case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
    default: return;
  }
  // Qt has already moved the slider position, though not yet the value, when it reports an action:
  // a page step of 5 from 10 arrives here as 15.
  const int track = m_pBar->sliderPosition();
  m_si.nTrackPos = track;
  OnHScroll(code, static_cast<UINT>(track));
  // The bar stays where the window put it.
  if (m_pBar) m_pBar->setSliderPosition(m_si.nPos);
}
