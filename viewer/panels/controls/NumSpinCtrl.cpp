/*
 * Forwards value, range and step calls to the CNumEdit buddy, which is looked up afresh by
 * dynamic_cast each time, so a change of buddy needs no extra bookkeeping. The base control's
 * integer position carries no value: SetPos parks it at 500, the middle of the 0..1000 range given
 * in SetRange, which leaves the arrows room both ways.
 */
#include "viewer/panels/controls/NumSpinCtrl.h"

CNumEdit* CNumSpinCtrl::NumBuddy() { return dynamic_cast<CNumEdit*>(CSpinButtonCtrl::GetBuddy()); }

void CNumSpinCtrl::SetDelta(float fDelta) {
  if (CNumEdit* pEdit = NumBuddy()) pEdit->SetDelta(fDelta);
}

float CNumSpinCtrl::GetDelta() {
  CNumEdit* pEdit = NumBuddy();
  return pEdit ? pEdit->GetDelta() : 0.0f;
}

void CNumSpinCtrl::SetBuddy(CWnd* pBuddy) {
  CSpinButtonCtrl::SetBuddy(pBuddy);
  if (CNumEdit* pEdit = NumBuddy()) pEdit->SetValue(0);
}

CWnd* CNumSpinCtrl::GetBuddy() { return CSpinButtonCtrl::GetBuddy(); }

// Without a CNumEdit buddy, fMin and fMax keep what the caller put in them.
void CNumSpinCtrl::GetRange(float& fMin, float& fMax) {
  if (CNumEdit* pEdit = NumBuddy()) pEdit->GetRange(fMin, fMax);
}

void CNumSpinCtrl::SetRange(float fMin, float fMax) {
  SetRange32(0, 1000);
  if (CNumEdit* pEdit = NumBuddy()) pEdit->SetRange(fMin, fMax);
}

float CNumSpinCtrl::GetPos() {
  CNumEdit* pEdit = NumBuddy();
  return pEdit ? pEdit->GetValue() : 0.0f;
}

void CNumSpinCtrl::SetPos(float fValue) {
  SetPos32(500);
  if (CNumEdit* pEdit = NumBuddy()) pEdit->SetValue(fValue);
}

void CNumSpinCtrl::OnDeltaPos(NMUPDOWN* pNMUpDown, LRESULT* pResult) {
  // The signed step: only upward steps can meet the upper test.
  if (pNMUpDown->iPos <= pNMUpDown->iDelta || pNMUpDown->iPos >= 1000 - pNMUpDown->iDelta) pNMUpDown->iPos = 500;
  if (CNumEdit* pEdit = NumBuddy()) pEdit->ChangeValue(pNMUpDown->iDelta);
  *pResult = 0;
}
