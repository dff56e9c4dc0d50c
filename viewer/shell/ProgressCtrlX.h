// CProgressCtrlX: the owner-painted progress bar that the layout tab view and the cross-section
// view lay over their client area while a long job runs. On the platform's progress control it
// paints, off screen, the background (brush or colour), the bar as a gradient of its colours (over
// the whole range, or over the bar alone with PBS_RUBBER_BAR; a bar brush instead when set) and a
// text: the percentage, the position or the window text alone (PBS_SHOW_*), the window text used as
// the format of that number ("%d" and "%%" only; any other '%' stays as it is). The text is centred
// on the inner rectangle, in the on-bar colour over the bar and the background colour beside it;
// with PBS_TIED_TEXT it is centred on the bar and drawn only when the bar is long enough. Vertical
// bars grow upwards, PBS_REVERSE bars from the other end. In snake mode (PBS_SNAKE) a block of the
// snake length runs through the range and turns back after its head passes the end. The bar and
// percentage are truncated; a position outside the range, or a range whose bounds are equal,
// shows only the background. User-interface thread only.
#pragma once
#include <QFont>
#include <QPalette>
#include <string>
#include <vector>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/widgets/ProgressCtrl.h"

constexpr DWORD PBS_SHOW_PERCENT = 0x0100;
constexpr DWORD PBS_SHOW_POSITION = 0x0200;
constexpr DWORD PBS_SHOW_TEXTONLY = 0x0300;
constexpr DWORD PBS_TIED_TEXT = 0x1000;
constexpr DWORD PBS_RUBBER_BAR = 0x2000;
constexpr DWORD PBS_REVERSE = 0x4000;
constexpr DWORD PBS_SNAKE = 0x8000;

class CProgressCtrlX : public CProgressCtrl {
 public:
  // What the paint handler hands to the drawing operations.
  struct CDrawInfo {
    CDC* pDC = nullptr;
    DWORD dwStyle = 0;
    CRect rcClient;  // the client area less the borders
    int nCurPos = 0;
    int nLower = 0;
    int nUpper = 0;
  };

  CProgressCtrlX();

  // The format's mode: PBS_SHOW_PERCENT, PBS_SHOW_POSITION or PBS_SHOW_TEXTONLY. An empty format or
  // mode 0 shows no text.
  void SetTextFormat(const std::wstring& format, DWORD dwMode = PBS_SHOW_PERCENT);
  const std::wstring& GetTextFormat() const { return m_strText; }
  void SetGradientColors(COLORREF crStart, COLORREF crEnd);
  // The layout tab view's name for SetGradientColors.
  void SetBarColors(COLORREF crStart, COLORREF crEnd) { SetGradientColors(crStart, crEnd); }
  // The layout views' bar and text colours: with a theme loaded a gradient from the kit's
  // highlight colour (of the palette) to RGB(225, 225, 225) and both texts in its highlighted-text
  // colour; without one navy to light blue with white texts.
  void SetLayoutColors(const QPalette& palette);
  void SetTextColor(COLORREF crOnBar, COLORREF crOnBk) {
    m_crTextOverBar = crOnBar;
    m_crTextOverBk = crOnBk;
  }
  // The text the bar shows now (empty without one).
  std::wstring GetText() const;

  void SetWindowText(const std::wstring& text) override;
  std::wstring GetWindowText() const override { return m_strText; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The part of the inner rectangle that a span (pixels from the bar's start, in left and right)
  // covers, by the orientation and direction of the style.
  static CRect MapSpanToRect(const CDrawInfo& info, const CRect& span);

  std::vector<COLORREF> m_ardwGradientColors;
  CBrush* m_pbrBar = nullptr;
  COLORREF m_crBk;
  CBrush* m_pbrBk = nullptr;
  COLORREF m_crTextOverBar;
  COLORREF m_crTextOverBk;
  int m_nTail = 0;
  int m_nSnakeLength = 40;
  int m_nStep = 10;
  CRect m_rcBorders{0, 0, 0, 0};

 protected:
  virtual void DrawMultiGradient(const CDrawInfo& info, const CRect& rcGrad, const CRect& rcClip);
  virtual void DrawGradient(const CDrawInfo& info, const CRect& rcGrad, const CRect& rcClip, COLORREF crStart,
                            COLORREF crEnd);
  virtual void DrawText(const CDrawInfo& info, const CRect& rcMax, const CRect& rcBar);
  virtual void DrawClippedText(const CDrawInfo& info, const CRect& rcClip, const std::wstring& text,
                               const CPoint& ptWndOrg);
  virtual BOOL SetSnakePos(int& nOldPos, int nNewPos, BOOL bIncrement);

  void OnPaint() override;

 private:
  std::wstring m_strText;
};
