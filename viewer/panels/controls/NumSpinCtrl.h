// CNumSpinCtrl: an up-down control whose arrows step its CNumEdit buddy by the buddy's step, kept
// in the buddy's range. Its own position runs 0..1000 and only makes step notifications; the value
// lives in the buddy. Every value operation does nothing (and answers 0) when the buddy is not a
// CNumEdit. Set up in this order: SetRange, SetBuddy (which shows 0 in the edit when 0 is in its
// range), the edit's decimals, range and value.
#pragma once
#include "platform/ui/widgets/SpinButtonCtrl.h"
#include "viewer/panels/controls/NumEdit.h"

class CNumSpinCtrl : public CSpinButtonCtrl {
 public:
  CNumSpinCtrl() = default;

  virtual void SetDelta(float fDelta);
  virtual float GetDelta();
  virtual void SetBuddy(CWnd* pBuddy);
  virtual CWnd* GetBuddy();
  virtual void GetRange(float& fMin, float& fMax);
  virtual void SetRange(float fMin, float fMax);
  virtual float GetPos();
  virtual void SetPos(float fValue);

 protected:
  void OnDeltaPos(NMUPDOWN* pNMUpDown, LRESULT* pResult) override;

 private:
  CNumEdit* NumBuddy();
};
