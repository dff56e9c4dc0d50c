// CReadOnlyComboBox: a drop-down combo box (CBS_DROPDOWN) whose text stays readable when it is
// disabled or made read-only: its edit part stays enabled, in the normal colours, and lets the user
// select and copy the text, but is read-only while the read-only flag is set or the box is
// disabled. The drop-down list follows the box's enabling: while disabled it neither opens nor
// changes the choice (mouse, wheel or keys), and IsWindowEnabled answers FALSE. A box without an
// edit part (CBS_DROPDOWNLIST) is left as the plain combo box. User-interface thread only.
#pragma once
#include "platform/ui/widgets/ComboBox.h"

class CReadOnlyComboBox : public CComboBox {
 public:
  void SetReadOnly(BOOL bReadOnly);
  BOOL GetReadOnly() const { return m_bReadOnly; }

  BOOL EnableWindow(BOOL bEnable = TRUE) override;
  BOOL IsWindowEnabled() const override;

 protected:
  // WM_ENABLE, after the default handling.
  virtual void OnEnable(BOOL bEnable);
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void UpdateEditPart();

  BOOL m_bReadOnly = FALSE;
  bool m_bDisabled = false;
};
