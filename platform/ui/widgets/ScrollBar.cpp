/*
 * Wraps a QScrollBar so that user actions become scroll messages to the owner instead of changing
 * the value. The Qt signals connected in CreateWidget end in Notify, which sends the message; the
 * owner answers by calling SetScrollPos, which moves value and thumb together. Range and page are
 * also kept in fields, since the Qt maximum differs from the one the caller gave.
 */
#include "platform/ui/widgets/ScrollBar.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "platform/ui/widgets/NativeWidget.h"
#include "platform/ui/widgets/SliderActions.h"

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Stored before the base call because CreateWidget takes the orientation from it.
  m_dwStyle = dwStyle;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CScrollBar::CreateWidget(QWidget* pParent) {
  auto* pBar = new plat::ui::CNativeWidget<QScrollBar>(this, pParent);
  pBar->setOrientation((m_dwStyle & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
  // The position changes only when the owner sets it; a drag moves the thumb alone.
  pBar->setTracking(false);
  QObject::connect(pBar, &QAbstractSlider::actionTriggered, pBar, [this, pBar](int action) {
    // The thumb stays where the position is; a released drag that the owner did not take goes back.
    pBar->setSliderPosition(pBar->value());
    // A drag is told by sliderMoved; its move action only ends it.
    const int code = plat::ui::ScrollCodeOfSliderAction(action);
    if (code >= 0 && code != static_cast<int>(SB_THUMBTRACK)) Notify(static_cast<UINT>(code));
  });
  QObject::connect(pBar, &QAbstractSlider::sliderMoved, pBar, [this] { Notify(SB_THUMBTRACK); });
  // Qt emits this before the move action that puts the thumb back, so GetTrackPos still gives the
  // drop position.
  QObject::connect(pBar, &QAbstractSlider::sliderReleased, pBar, [this] {
    Notify(SB_THUMBPOSITION);
    Notify(SB_ENDSCROLL);
  });
  return pBar;
}

QScrollBar* CScrollBar::GetScrollBarWidget() const { return qobject_cast<QScrollBar*>(GetWidget()); }

int CScrollBar::GetSystemWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

void CScrollBar::Notify(UINT nCode) {
  CWnd* pOwner = GetOwnerWnd(this);
  if (!pOwner) return;
  const int pos = nCode == SB_THUMBTRACK || nCode == SB_THUMBPOSITION ? GetTrackPos() : 0;
  // The high word has 16 bits: position 70000 arrives as 4464, and the owner needs GetTrackPos for
  // the full number.
  pOwner->SendMessage((m_dwStyle & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(nCode, static_cast<unsigned>(pos)),
                      reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CScrollBar::SetScrollInfo(int nMin, int nMax, int nPage) {
  m_nMin = nMin;
  m_nMax = std::max(nMin, nMax);
  m_nPage = std::max(0, nPage);
  if (QScrollBar* p = GetScrollBarWidget()) {
    const QSignalBlocker block(p);
    // For 0 .. 99 with page 10 the last position is 99 - 10 + 1 = 90. Page 0 counts as 1 and gives
    // 99; a page larger than the range leaves only the minimum.
    p->setRange(m_nMin, std::max(m_nMin, m_nMax - std::max(m_nPage, 1) + 1));
    p->setPageStep(std::max(1, m_nPage));
    p->setSingleStep(std::max(1, m_nPage / 10));
  }
}

void CScrollBar::GetScrollRange(int* pMin, int* pMax) const {
  *pMin = m_nMin;
  *pMax = m_nMax;
}

int CScrollBar::SetScrollPos(int nPos) {
  QScrollBar* p = GetScrollBarWidget();
  if (!p) return 0;
  const int old = p->value();
  // Moving a held thumb from code makes Qt emit sliderMoved, which would notify the owner again
  // from within its own handler.
  const QSignalBlocker block(p);
  p->setValue(nPos);
  p->setSliderPosition(p->value());
  return old;
}

int CScrollBar::GetScrollPos() const { return GetScrollBarWidget() ? GetScrollBarWidget()->value() : 0; }

int CScrollBar::GetTrackPos() const {
  const QScrollBar* p = GetScrollBarWidget();
  return p ? p->sliderPosition() : 0;
}
