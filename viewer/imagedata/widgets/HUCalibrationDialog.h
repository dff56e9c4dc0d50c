// CHUCalibrationDialog: "Hounsfield Unit Offset Setting", the dialog of the calibration tool. The
// caller stores the region's average density in m_dValue and runs it modally; the dialog shows the
// value with three decimals twice, read-only as the current value (1383) and selected for editing
// as the new one (1384). OK (1) takes the new number into m_dValue and ends with IDOK (a text that
// is no number keeps the dialog open); Reset (3) sets m_bResetRequested and ends with 3; Cancel (2)
// ends with IDCANCEL.
#pragma once
#include "platform/ui/widgets/Dialog.h"

class CDecimalEdit;

class CHUCalibrationDialog : public CDialog {
 public:
  enum { IDD = 539, IDC_CURRENT = 1383, IDC_NEW = 1384, IDC_RESET = 3 };

  explicit CHUCalibrationDialog(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;
  void OnReset();

  CDecimalEdit* GetCurrentEdit() const { return m_pCurrent; }
  CDecimalEdit* GetNewEdit() const { return m_pNew; }

  double m_dValue = 0;
  int m_bResetRequested = 0;

 private:
  CDecimalEdit* m_pCurrent = nullptr;
  CDecimalEdit* m_pNew = nullptr;
};
