/*
 * Builds an up-down control from two stacked tool buttons and keeps its position in plain fields.
 * A click calls Step, which lets OnDeltaPos inspect, change or refuse the step before SetPos32
 * stores the result within the range.
 */
#include "platform/ui/widgets/SpinButtonCtrl.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/widgets/NativeWidget.h"

BOOL CSpinButtonCtrl::Create(DWORD, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CSpinButtonCtrl::CreateWidget(QWidget* pParent) {
  auto* pWidget = new plat::ui::CNativeWidget<QWidget>(this, pParent);
  auto* pLayout = new QVBoxLayout(pWidget);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->setSpacing(0);
  m_pUp = new QToolButton(pWidget);
  m_pUp->setArrowType(Qt::UpArrow);
  m_pDown = new QToolButton(pWidget);
  m_pDown->setArrowType(Qt::DownArrow);
  for (QToolButton* pButton : {m_pUp, m_pDown}) {
    pButton->setAutoRepeat(true);
    // A click on an arrow leaves the keyboard focus where it was, for example in an edit field
    // beside it.
    pButton->setFocusPolicy(Qt::NoFocus);
    pButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    pButton->setFixedWidth(16);
    pLayout->addWidget(pButton);
  }
  QObject::connect(m_pUp, &QToolButton::clicked, pWidget, [this] { Step(+1); });
  QObject::connect(m_pDown, &QToolButton::clicked, pWidget, [this] { Step(-1); });
  return pWidget;
}

// The current position is left as it is; the new bounds apply from the next SetPos32.
void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
  m_nLower = nLower;
  m_nUpper = nUpper;
}

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const {
  nLower = m_nLower;
  nUpper = m_nUpper;
}

int CSpinButtonCtrl::SetPos32(int nPos) {
  const int nOld = m_nPos;
  // The bounds may be given in reverse, such as 100 and 0, but std::clamp needs the lower one
  // first.
  m_nPos = std::clamp(nPos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
  return nOld;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
  CWnd* pOld = GetBuddy();
  m_pBuddy = pWndBuddy;
  // The handle is kept beside the pointer so that GetBuddy can test whether the window still
  // exists without touching a buddy that may be gone.
  m_hBuddy = pWndBuddy ? pWndBuddy->GetSafeHwnd() : nullptr;
  return pOld;
}

CWnd* CSpinButtonCtrl::GetBuddy() const { return m_pBuddy && IsWindow(m_hBuddy) ? m_pBuddy : nullptr; }

void CSpinButtonCtrl::Step(int nDelta) {
  if (!IsWindowEnabled()) return;
  NMUPDOWN nm{m_nPos, nDelta};
  LRESULT result = 0;
  OnDeltaPos(&nm, &result);
  // Uses the record, not m_nPos, so a handler's changes count: at 98 with iDelta changed to 5, the
  // sum 103 is stored as 100 in the default range.
  if (result == 0) SetPos32(nm.iPos + nm.iDelta);
}

void CSpinButtonCtrl::OnDeltaPos(NMUPDOWN*, LRESULT* pResult) { *pResult = 0; }
