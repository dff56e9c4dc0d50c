/*
 * Wraps a QSlider and reports the user's moves to the owner as scroll messages. The signals
 * connected in CreateWidget apply the new value first and then call Notify, which reads it back
 * through GetPos. The widget itself holds range, position and step sizes, so without it the
 * getters return 0 and the setters do nothing.
 */
#include "platform/ui/widgets/SliderCtrl.h"

#include <QSlider>

#include "platform/ui/widgets/NativeWidget.h"
#include "platform/ui/widgets/SliderActions.h"

BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Must be set before the base call, since CreateWidget reads the orientation from it.
  m_dwStyle = dwStyle;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CSliderCtrl::CreateWidget(QWidget* pParent) {
  auto* pSlider = new plat::ui::CNativeWidget<QSlider>(this, pParent);
  if (m_dwStyle & TBS_VERT) {
    pSlider->setOrientation(Qt::Vertical);
    pSlider->setInvertedAppearance(true);  // the minimum at the top
    // Turns the keys round to match the inverted look: the up key then lowers the value, moving
    // towards the minimum at the top.
    pSlider->setInvertedControls(true);
  } else {
    pSlider->setOrientation(Qt::Horizontal);
  }
  QObject::connect(pSlider, &QAbstractSlider::actionTriggered, pSlider, [this, pSlider](int action) {
    const int code = plat::ui::ScrollCodeOfSliderAction(action);
    if (code < 0 || code == static_cast<int>(SB_TOP) || code == static_cast<int>(SB_BOTTOM)) return;
    // Qt emits actionTriggered before it updates the value; without this line Notify would send
    // the position from before the move.
    pSlider->setValue(pSlider->sliderPosition());
    Notify(static_cast<UINT>(code));
  });
  QObject::connect(pSlider, &QAbstractSlider::sliderReleased, pSlider, [this] {
    Notify(TB_THUMBPOSITION);
    Notify(TB_ENDTRACK);
  });
  return pSlider;
}

QSlider* CSliderCtrl::GetSlider() const { return qobject_cast<QSlider*>(GetWidget()); }

void CSliderCtrl::Notify(UINT nCode) {
  CWnd* pOwner = GetOwnerWnd(this);
  if (!pOwner) return;
  // The high word carries 16 bits of the position, so 70000 arrives as 4464; GetPos gives the full
  // value.
  pOwner->SendMessage((m_dwStyle & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(nCode, static_cast<unsigned>(GetPos())),
                      reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL) {
  if (QSlider* p = GetSlider()) p->setRange(nMin, nMax);
}
int CSliderCtrl::GetRangeMin() const { return GetSlider() ? GetSlider()->minimum() : 0; }
int CSliderCtrl::GetRangeMax() const { return GetSlider() ? GetSlider()->maximum() : 0; }
void CSliderCtrl::SetPos(int nPos) {
  if (QSlider* p = GetSlider()) {
    // Blocks the slider's signals, so a position set from code is not announced.
    const QSignalBlocker block(p);
    p->setValue(nPos);
  }
}
int CSliderCtrl::GetPos() const { return GetSlider() ? GetSlider()->value() : 0; }
void CSliderCtrl::SetLineSize(int nSize) {
  if (QSlider* p = GetSlider()) p->setSingleStep(nSize);
}
void CSliderCtrl::SetPageSize(int nSize) {
  if (QSlider* p = GetSlider()) p->setPageStep(nSize);
}
int CSliderCtrl::GetPageSize() const { return GetSlider() ? GetSlider()->pageStep() : 0; }
