// CProgressCtrl: a progress bar window driven by the progress-bar messages (sent with SendMessage
// or through the member functions): range (PBM_SETRANGE32, PBM_GETRANGE), position (PBM_SETPOS,
// PBM_DELTAPOS, PBM_GETPOS, each setter answering the previous position, positions clamped to the
// range), step (PBM_SETSTEP, PBM_STEPIT: past the upper bound it wraps to the lower one, as on
// Windows), colours (PBM_SETBARCOLOR, PBM_SETBKCOLOR: the previous colour, CLR_DEFAULT at first).
// The window's style bits (PBS_SMOOTH, PBS_VERTICAL and whatever a subclass gives meaning to) and
// its font (WM_SETFONT, WM_GETFONT) are kept for painting; the default paint fills the bar in the
// bar colour over the background colour. User-interface thread only.
#pragma once
#include <QFont>

#include "platform/ui/widgets/Wnd.h"

constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr UINT PBM_SETBKCOLOR = 0x2001;  // CCM_SETBKCOLOR

constexpr DWORD PBS_SMOOTH = 0x01;
constexpr DWORD PBS_VERTICAL = 0x04;

constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// PBM_GETRANGE's record (lParam).
struct PBRANGE {
  int iLow;
  int iHigh;
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }
  void GetRange(int& nLower, int& nUpper) const;
  int GetPos() const { return m_nPos; }
  int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
  int OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos))); }
  int SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep))); }
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
  COLORREF SetBarColor(COLORREF cr) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, cr)); }
  COLORREF SetBkColor(COLORREF cr) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, cr)); }

  DWORD GetStyle() const { return m_dwStyle; }
  // Removes, then adds style bits; repaints. TRUE when the style changed.
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd);
  void SetFont(const QFont& font);
  const QFont& GetFont() const { return m_font; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The platform's handling of the progress-bar messages.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint() override;

 private:
  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  int m_nStep = 10;
  DWORD m_dwStyle = 0;
  COLORREF m_crBar = CLR_DEFAULT;
  COLORREF m_crBk = CLR_DEFAULT;
  QFont m_font;
};
