// CTubeRadiusDialog: the diameter of one control point of a nerve canal ("Set the diameter of the
// control point in mm:"). The caller sets the value and both limits before DoModal; OK takes the
// edit's number limited to [minimum, maximum] into m_dValue and ends with IDOK; Esc leaves
// m_dValue as it was.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"

class CDecimalEdit;

class CTubeRadiusDialog : public CDialog {
 public:
  enum { IDD = 503, IDC_DIAMETER = 1351 };

  explicit CTubeRadiusDialog(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;

  // The numeric edit (control 1351); null before OnInitDialog.
  CDecimalEdit* GetEdit() const { return m_pEdit; }

  double m_dValue = 5.0;
  double m_dMin = 0.08;
  double m_dMax = 40.0;
  CButton m_ok;

 private:
  CDecimalEdit* m_pEdit = nullptr;
};
