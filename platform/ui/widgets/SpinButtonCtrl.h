// CSpinButtonCtrl: an up-down control (two arrow buttons) with a 32-bit position in a range and an
// optional buddy window. A click on an arrow makes the step notification (UDN_DELTAPOS, reflected to
// the control itself as OnDeltaPos with the position before the step and the signed step, +1 for the
// up arrow); when the handler leaves the result 0 the position becomes the notification's position
// plus its step, kept in the range. The up-down control does not touch its buddy's text (no
// UDS_SETBUDDYINT).
#pragma once
#include "platform/ui/widgets/Control.h"

class QToolButton;

struct NMUPDOWN {
  int iPos = 0;
  int iDelta = 0;
};

class CSpinButtonCtrl : public CWnd {
 public:
  CSpinButtonCtrl() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  void SetRange32(int nLower, int nUpper);
  void GetRange32(int& nLower, int& nUpper) const;
  int SetPos32(int nPos);  // the previous position
  int GetPos32() const { return m_nPos; }
  CWnd* SetBuddy(CWnd* pWndBuddy);  // the previous buddy
  CWnd* GetBuddy() const;  // null once the buddy is gone

  // One arrow click: +1 up, -1 down (what the arrows and tests call).
  void Step(int nDelta);
  QToolButton* GetUpButton() const { return m_pUp; }
  QToolButton* GetDownButton() const { return m_pDown; }

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  // The reflected UDN_DELTAPOS; the default accepts the step (*pResult = 0).
  virtual void OnDeltaPos(NMUPDOWN* pNMUpDown, LRESULT* pResult);

 private:
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  CWnd* m_pBuddy = nullptr;
  HWND m_hBuddy = nullptr;
  QToolButton* m_pUp = nullptr;
  QToolButton* m_pDown = nullptr;
};
