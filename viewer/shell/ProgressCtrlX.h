// CProgressCtrlX: an owner-painted progress bar with a percentage text, as the layout tab view lays
// it over a page while a long job runs. The bar fills from the left in proportion to the position
// within the range, drawn as a horizontal gradient of the two bar colours; the text is the format
// with the whole percentage (rounded down) in place of its one "%d" ("%%" is a percent sign),
// centred, in the text colour over the bar and the background colour elsewhere. An empty format
// shows no text. Positions are clamped to the range. User-interface thread only.
#pragma once
#include <QFont>
#include <string>

#include "platform/ui/widgets/Wnd.h"

class CProgressCtrlX : public CWnd {
 public:
  void SetRange32(int nLower, int nUpper);
  void GetRange(int& nLower, int& nUpper) const {
    nLower = m_nLower;
    nUpper = m_nUpper;
  }
  int SetPos(int nPos);  // the previous position
  int GetPos() const { return m_nPos; }
  int SetStep(int nStep);  // the previous step
  int StepIt();            // the previous position
  void SetFont(const QFont& font);
  void SetBarColors(COLORREF crFirst, COLORREF crSecond);
  void SetBkColor(COLORREF cr) { m_crBk = cr; }
  void SetTextColor(COLORREF crOverBar, COLORREF crOverBackground) {
    m_crTextOverBar = crOverBar;
    m_crTextOverBk = crOverBackground;
  }
  void SetTextFormat(const std::wstring& format, UINT nStyle = 0);
  const std::wstring& GetTextFormat() const { return m_strFormat; }
  // The text now shown (empty without a format).
  std::wstring GetText() const;
  int GetPercent() const;

  COLORREF m_crBarFirst = 0x800000;
  COLORREF m_crBarSecond = 0xFFACAC;
  COLORREF m_crBk = 0xFFFFFF;
  COLORREF m_crTextOverBar = 0xFFFFFF;
  COLORREF m_crTextOverBk = 0xFFFFFF;

  void OnPaint() override;

 private:
  void Changed();

  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nPos = 0;
  int m_nStep = 10;
  std::wstring m_strFormat;
  UINT m_nTextStyle = 0;
  QFont m_font;
};
