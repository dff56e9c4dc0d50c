#include "platform/uikit/XTPButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include "platform/ui/widgets/NativeWidget.h"

namespace {

// A tool button that reports where it was clicked and draws the drop-down arrow.
class CKitToolButton : public plat::ui::CNativeWidget<QToolButton> {
 public:
  CKitToolButton(CXTPButton* pOwner, QWidget* pParent) : CNativeWidget<QToolButton>(pOwner, pParent), m_pOwner(pOwner) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool bInside = rect().contains(e->position().toPoint());
    const bool bWasDown = isDown();
    setDown(false);
    if (e->button() == Qt::LeftButton && bInside && bWasDown) {
      e->accept();
      m_pOwner->ClickAt(e->position().toPoint().x());
      return;
    }
    QToolButton::mouseReleaseEvent(e);
  }
  void paintEvent(QPaintEvent* e) override {
    QToolButton::paintEvent(e);
    if (m_pOwner->GetPushButtonStyle() == xtpButtonNormal) return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    const int w = CXTPButton::DropDownWidth();
    option.rect = QRect(width() - w, height() / 2 - 4, w - 2, 8);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, this);
    if (m_pOwner->GetPushButtonStyle() == xtpButtonSplitDropDown) {
      painter.setPen(palette().color(QPalette::Mid));
      painter.drawLine(width() - w - 1, 3, width() - w - 1, height() - 4);
    }
  }

 private:
  CXTPButton* m_pOwner;
};

}  // namespace

QWidget* CXTPButton::CreateWidget(QWidget* pParent) {
  auto* pButton = new CKitToolButton(this, pParent);
  pButton->setText(QString::fromStdWString(GetWindowText()));
  pButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  pButton->setAutoRaise(false);
  pButton->setCheckable(true);
  pButton->setChecked(m_bChecked != FALSE);
  pButton->setFocusPolicy(Qt::StrongFocus);
  // Checking is the owner's, not the click's.
  QObject::connect(pButton, &QAbstractButton::toggled, pButton,
                   [this, pButton](bool) { pButton->setChecked(m_bChecked != FALSE); });
  // Mouse clicks end in ClickAt; this is the keyboard's.
  QObject::connect(pButton, &QAbstractButton::clicked, pButton, [this] { ClickAt(0); });
  return pButton;
}

int CXTPButton::DropDownWidth() { return 12; }

void CXTPButton::SetPushButtonStyle(XTPPushButtonStyle style) {
  m_style = style;
  if (QWidget* p = GetWidget()) p->update();
}

void CXTPButton::SetChecked(BOOL bChecked) {
  m_bChecked = bChecked ? TRUE : FALSE;
  if (QAbstractButton* p = GetButton()) p->setChecked(m_bChecked != FALSE);
}

void CXTPButton::SetIcon(const QSize& size, const QIcon& icon) {
  auto* p = qobject_cast<QToolButton*>(GetWidget());
  if (!p) return;
  p->setIcon(icon);
  if (!size.isEmpty()) p->setIconSize(size);
  p->setToolButtonStyle(p->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}

void CXTPButton::ClickAt(int x) {
  QWidget* p = GetWidget();
  if (!p || !p->isEnabled()) return;
  const bool bDropDown = m_style == xtpButtonDropDown ||
                         (m_style == xtpButtonSplitDropDown && x >= p->width() - DropDownWidth());
  NotifyParent(this, bDropDown ? XTP_BN_DROPDOWN : BN_CLICKED);
}
