#include "viewer/panels/controls/ReadOnlyComboBox.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Keeps a disabled box's list shut: presses on the box and its arrow, the wheel and the keys that
// open the list or step the choice.
class CClosedListFilter : public QObject {
 public:
  CClosedListFilter(QObject* pParent, const bool* pbDisabled) : QObject(pParent), m_pbDisabled(pbDisabled) {}

 protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
    if (!*m_pbDisabled) return QObject::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return qobject_cast<QComboBox*>(pWatched) != nullptr;  // the edit part still selects text
      case QEvent::Wheel:
        return true;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(pEvent)->key();
        return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
               key == Qt::Key_F4 || (key == Qt::Key_Space && qobject_cast<QComboBox*>(pWatched));
      }
      default:
        return QObject::eventFilter(pWatched, pEvent);
    }
  }

 private:
  const bool* m_pbDisabled;
};

}  // namespace

QWidget* CReadOnlyComboBox::CreateWidget(QWidget* pParent) {
  QWidget* pWidget = CComboBox::CreateWidget(pParent);
  auto* pCombo = qobject_cast<QComboBox*>(pWidget);
  auto* pFilter = new CClosedListFilter(pWidget, &m_bDisabled);
  pWidget->installEventFilter(pFilter);
  if (QLineEdit* pEdit = pCombo ? pCombo->lineEdit() : nullptr) pEdit->installEventFilter(pFilter);
  return pWidget;
}

void CReadOnlyComboBox::SetReadOnly(BOOL bReadOnly) {
  m_bReadOnly = bReadOnly;
  UpdateEditPart();
}

BOOL CReadOnlyComboBox::EnableWindow(BOOL bEnable) {
  if (!GetWidget()) return FALSE;
  const BOOL bWasDisabled = m_bDisabled ? TRUE : FALSE;
  m_bDisabled = bEnable == FALSE;
  OnEnable(bEnable);
  return bWasDisabled;
}

BOOL CReadOnlyComboBox::IsWindowEnabled() const { return GetWidget() && !m_bDisabled && CComboBox::IsWindowEnabled(); }

void CReadOnlyComboBox::OnEnable(BOOL /*bEnable*/) { UpdateEditPart(); }

void CReadOnlyComboBox::UpdateEditPart() {
  QComboBox* pCombo = GetComboBox();
  QLineEdit* pEdit = pCombo ? pCombo->lineEdit() : nullptr;
  if (!pEdit) return;
  // The box's own widget stays enabled so that its edit part can be: the list is shut by the filter.
  pCombo->setEnabled(true);
  pEdit->setEnabled(true);
  pEdit->setReadOnly(m_bReadOnly || m_bDisabled);
  Invalidate(TRUE);
}
