// CXTPButton: the kit's icon button. Beside CButton's click it can carry a drop-down part: in the
// split style a strip at the right edge sends the drop-down notification (XTP_BN_DROPDOWN, 7) to
// the owner, the rest of the button BN_CLICKED; in the drop-down style the whole button sends the
// drop-down notification. SetChecked shows the button pressed.
#pragma once
#include <QIcon>
#include <QSize>

#include "platform/ui/widgets/Button.h"

enum XTPPushButtonStyle { xtpButtonNormal = 0, xtpButtonDropDown = 1, xtpButtonSplitDropDown = 2 };

constexpr UINT XTP_BN_DROPDOWN = 7;

class CXTPButton : public CButton {
 public:
  CXTPButton() = default;

  void SetPushButtonStyle(XTPPushButtonStyle style);
  XTPPushButtonStyle GetPushButtonStyle() const { return m_style; }
  void SetChecked(BOOL bChecked);
  BOOL GetChecked() const { return m_bChecked; }
  // The icon at the size (an empty size keeps the icon's own).
  void SetIcon(const QSize& size, const QIcon& icon);
  // Width in pixels of the split style's drop-down strip.
  static int DropDownWidth();
  // As the user's click at x pixels from the button's left edge: BN_CLICKED or XTP_BN_DROPDOWN by
  // the style; nothing when disabled.
  void ClickAt(int x);

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  XTPPushButtonStyle m_style = xtpButtonNormal;
  BOOL m_bChecked = FALSE;
};
