/*
 * Puts Qt widgets behind Windows-style buttons and labels. Create keeps the style and text in
 * members first, because CreateWidget reads them to pick and set up the widget. A click comes back
 * through Qt's clicked signal and goes on to the owner as BN_CLICKED. The text is held in the
 * member as well as in the widget, so it can be set and read while there is no widget.
 */
#include "platform/ui/widgets/Button.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/widgets/NativeWidget.h"

BOOL CButton::Create(const std::wstring& caption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  m_strCaption = caption;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CButton::CreateWidget(QWidget* pParent) {
  const QString caption = QString::fromStdWString(m_strCaption);
  QAbstractButton* pButton = nullptr;
  switch (m_dwStyle & BS_TYPEMASK) {
    // A group box is no QAbstractButton, so it leaves before the shared setup and sends no
    // BN_CLICKED. GetButton answers null for it, which makes GetCheck give BST_UNCHECKED and
    // SetCheck do nothing.
    case BS_GROUPBOX: {
      auto* pBox = new plat::ui::CNativeWidget<QGroupBox>(this, pParent);
      pBox->setTitle(caption);
      return pBox;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: pButton = new plat::ui::CNativeWidget<QCheckBox>(this, pParent); break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* pRadio = new plat::ui::CNativeWidget<QRadioButton>(this, pParent);
      pRadio->setAutoExclusive(false);  // the owner's automatic radio buttons are handled below
      pButton = pRadio;
      break;
    }
    default: {
      auto* pPush = new plat::ui::CNativeWidget<QPushButton>(this, pParent);
      pPush->setAutoDefault(false);
      pPush->setDefault((m_dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
      pButton = pPush;
      break;
    }
  }
  pButton->setText(caption);
  pButton->setFocusPolicy(Qt::StrongFocus);
  const DWORD type = m_dwStyle & BS_TYPEMASK;
  // Qt toggles a checkable button on a click, so these types start uncheckable: a click before the
  // first SetCheck only notifies the owner.
  if (type == BS_CHECKBOX || type == BS_RADIOBUTTON) pButton->setCheckable(false);
  QObject::connect(pButton, &QAbstractButton::clicked, pButton, [this] {
    // With auto-exclusion off, Qt has just cleared a radio button that was ticked already. This
    // ticks it again, and does so before the owner is told and may call GetCheck.
    if ((m_dwStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SetCheck(BST_CHECKED);
    NotifyParent(this, BN_CLICKED);
  });
  return pButton;
}

QAbstractButton* CButton::GetButton() const { return qobject_cast<QAbstractButton*>(GetWidget()); }

void CButton::SetWindowText(const std::wstring& text) {
  m_strCaption = text;
  if (QAbstractButton* pButton = GetButton()) pButton->setText(QString::fromStdWString(text));
  if (auto* pBox = qobject_cast<QGroupBox*>(GetWidget())) pBox->setTitle(QString::fromStdWString(text));
}

std::wstring CButton::GetWindowText() const { return m_strCaption; }

int CButton::GetCheck() const {
  const QAbstractButton* pButton = GetButton();
  return pButton && pButton->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
  QAbstractButton* pButton = GetButton();
  if (!pButton) return;
  const DWORD type = m_dwStyle & BS_TYPEMASK;
  // Qt ignores setChecked on a button that is not checkable. Push buttons are left as they are, so
  // the call below has no effect on them.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) pButton->setCheckable(true);
  pButton->setChecked(nCheck == BST_CHECKED);
  if (type == BS_AUTORADIOBUTTON && nCheck == BST_CHECKED && pButton->parentWidget()) {
    // The group is formed by the direct parent widget alone: with A, B and C under one parent and
    // B ticked, SetCheck on C clears B. setChecked does not emit clicked, so B's owner gets no
    // BN_CLICKED.
    for (auto* pOther : pButton->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
      auto* pOtherWnd = dynamic_cast<CButton*>(CWnd::FromWidget(pOther));
      if (pOther != pButton && pOtherWnd && (pOtherWnd->m_dwStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        pOther->setChecked(false);
    }
  }
}

void CButton::SetIcon(const QIcon& icon) {
  if (QAbstractButton* pButton = GetButton()) pButton->setIcon(icon);
}

void CButton::Click() {
  if (QAbstractButton* pButton = GetButton(); pButton && pButton->isEnabled()) pButton->click();
}

BOOL CStatic::Create(const std::wstring& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  m_strText = text;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CStatic::CreateWidget(QWidget* pParent) {
  auto* pLabel = new plat::ui::CNativeWidget<QLabel>(this, pParent);
  pLabel->setText(QString::fromStdWString(m_strText));
  Qt::Alignment align = Qt::AlignLeft;
  if (m_dwStyle & SS_RIGHT) align = Qt::AlignRight;
  if (m_dwStyle & SS_CENTER) align = Qt::AlignHCenter;
  pLabel->setAlignment(align | Qt::AlignVCenter);
  return pLabel;
}

void CStatic::SetWindowText(const std::wstring& text) {
  m_strText = text;
  if (auto* pLabel = qobject_cast<QLabel*>(GetWidget())) pLabel->setText(QString::fromStdWString(text));
}

std::wstring CStatic::GetWindowText() const { return m_strText; }
