// CSelectAngleDialog: chooses where a reconstruction over half a turn starts, typed in degrees or set
// by dragging the dial; the edit and the dial stay in step. A typed value outside 0..180 (a text that
// is not a number reads as the edit's minimum) is replaced at once by the nearer bound, selected. The
// caller sets m_dAngle and m_nDecimalPlaces, runs DoModal and on IDOK reads m_dAngle (the dial's
// angle, which may carry a fraction from dragging). UI thread only.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/panels/controls/NumEdit.h"
#include "viewer/recon/widgets/AngleCtrl.h"

class CSelectAngleDialog : public CDialog {
 public:
  enum { IDD = 114 };
  explicit CSelectAngleDialog(CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnChangeAngleEdit();
  LRESULT OnUpdateAngle(WPARAM wParam, LPARAM lParam);

  double m_dAngle = 0.0;
  int m_nDecimalPlaces = 2;
  CAngleCtrl m_ctrlAngle;  // 1238
  CNumEdit m_editAngle;    // 1236
  int m_iSuppressNextChange = 0;

 private:
  // The dialog's own write of the edit, which must not come back to the dial.
  void WriteEdit(float fValue);

  CStatic m_lblDeg;
  CButton m_ok, m_cancel;
};
