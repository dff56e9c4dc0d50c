// CSliderCtrl: a trackbar. TBS_VERT makes it vertical with its minimum at the top. A move by the
// user sets the position and then notifies the owner with WM_HSCROLL (WM_VSCROLL when vertical):
// wParam holds the code (TB_LINEUP .. TB_ENDTRACK, the SB_ numbers) in its low word and the
// position in its high word, lParam the slider's handle. Releasing the thumb sends
// TB_THUMBPOSITION, then TB_ENDTRACK. Setting the position from code notifies nobody.
#pragma once
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/Control.h"

constexpr DWORD TBS_VERT = 0x0002;
constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_ENDTRACK = 8;

class QSlider;

class CSliderCtrl : public CWnd {
 public:
  CSliderCtrl() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetPos(int nPos);
  int GetPos() const;
  void SetLineSize(int nSize);
  void SetPageSize(int nSize);
  int GetPageSize() const;
  QSlider* GetSlider() const;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void Notify(UINT nCode);

  DWORD m_dwStyle = 0;
};
