/*
 * Backs a CXTPButton with a Qt tool button and turns its presses into notifications to the parent
 * window. A mouse release goes to ClickAt with its x, a keyboard click arrives there through Qt's
 * clicked signal with x 0, and ClickAt chooses the code from the style. The checked state belongs
 * to the CXTPButton, and the widget is set back to it after every toggle. The widget asks its
 * owner for the style whenever it paints, fits its font or gives a size hint, so the owner must
 * outlive those calls.
 */
#include "platform/uikit/XTPButton.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/widgets/NativeWidget.h"

namespace {

// A tool button that reports where it was clicked and draws the drop-down arrow.
class CKitToolButton : public plat::ui::CNativeWidget<QToolButton> {
 public:
  CKitToolButton(CXTPButton* pOwner, QWidget* pParent) : CNativeWidget<QToolButton>(pOwner, pParent), m_pOwner(pOwner) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    const bool bInside = rect().contains(e->position().toPoint());
    // Read before setDown clears it. The base handler is skipped for a left click, so clicked is
    // not emitted and ClickAt runs once.
    const bool bWasDown = isDown();
    setDown(false);
    if (e->button() == Qt::LeftButton && bInside && bWasDown) {
      e->accept();
      m_pOwner->ClickAt(e->position().toPoint().x());
      return;
    }
    QToolButton::mouseReleaseEvent(e);
  }
  void changeEvent(QEvent* e) override {
    // Fonts set from outside become the base font; the ones FitFont sets itself must not, or the
    // shrunken size would become the new starting point.
    if (e->type() == QEvent::FontChange && !m_bFitting) m_baseFont = font();
    QToolButton::changeEvent(e);
  }
  void resizeEvent(QResizeEvent* e) override {
    QToolButton::resizeEvent(e);
    FitFont();
  }
  void paintEvent(QPaintEvent*) override {
    FitFont();
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (m_pOwner->GetPushButtonStyle() == xtpButtonNormal) {
      painter.drawComplexControl(QStyle::CC_ToolButton, option);
      return;
    }
    // The label keeps clear of the drop-down strip, which is drawn as a panel of its own.
    const int w = CXTPButton::DropDownWidth();
    // At 60 pixels wide the label gets 0 to 47 and the strip 48 to 59.
    option.rect.setWidth(std::max(0, width() - w));
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    QStyleOption strip;
    strip.initFrom(this);
    strip.state = option.state;
    strip.rect = QRect(width() - w, 0, w, height());
    painter.drawPrimitive(QStyle::PE_PanelButtonTool, strip);
    strip.rect = QRect(width() - w + 1, height() / 2 - 4, w - 2, 8);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, strip);
  }
  QSize sizeHint() const override {
    QSize size = QToolButton::sizeHint();
    if (m_pOwner->GetPushButtonStyle() != xtpButtonNormal) size.rwidth() += CXTPButton::DropDownWidth();
    return size;
  }

 private:
  // A caption wider than the label's room (the frame and the drop-down strip aside) is drawn
  // whole in a font made smaller for it, down to 6 points; one that fits keeps the button's font.
  void FitFont() {
    QString caption = text();
    caption.remove(QLatin1Char('&'));
    int room = width() - 4;
    if (m_pOwner->GetPushButtonStyle() != xtpButtonNormal) room -= CXTPButton::DropDownWidth();
    QFont fitted = m_baseFont;
    if (!caption.isEmpty() && room > 0) {
      // pointSizeF is -1 for a font set in pixels, which then shrinks by whole pixels down to 8.
      const bool bPixels = fitted.pointSizeF() <= 0;
      double size = bPixels ? fitted.pixelSize() : fitted.pointSizeF();
      const double least = bPixels ? 8.0 : 6.0;
      // Starts from the base font each time, so a shorter caption or a wider button gets its size
      // back; 9 points steps through 8.5 and 8 toward 6.
      while (size > least && QFontMetrics(fitted).horizontalAdvance(caption) > room) {
        size = std::max(least, size - (bPixels ? 1.0 : 0.5));
        bPixels ? fitted.setPixelSize(static_cast<int>(size)) : fitted.setPointSizeF(size);
      }
    }
    if (fitted == font()) return;
    m_bFitting = true;
    setFont(fitted);
    m_bFitting = false;
  }

  CXTPButton* m_pOwner;
  QFont m_baseFont = font();
  bool m_bFitting = false;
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
  // Stored first, because setChecked emits toggled and its handler puts the button back to this
  // flag.
  m_bChecked = bChecked ? TRUE : FALSE;
  if (QAbstractButton* p = GetButton()) p->setChecked(m_bChecked != FALSE);
}

void CXTPButton::SetIcon(const QSize& size, const QIcon& icon) {
  auto* p = qobject_cast<QToolButton*>(GetWidget());
  // Without a widget the icon is dropped, not kept for later.
  if (!p) return;
  p->setIcon(icon);
  if (!size.isEmpty()) p->setIconSize(size);
  p->setToolButtonStyle(p->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}

void CXTPButton::ClickAt(int x) {
  QWidget* p = GetWidget();
  if (!p || !p->isEnabled()) return;
  // In a split button 80 pixels wide, x 68 and beyond is the strip and 67 a plain click.
  const bool bDropDown = m_style == xtpButtonDropDown ||
                         (m_style == xtpButtonSplitDropDown && x >= p->width() - DropDownWidth());
  NotifyParent(this, bDropDown ? XTP_BN_DROPDOWN : BN_CLICKED);
}
