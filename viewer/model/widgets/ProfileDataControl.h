// CProfileDataControl: the owner-drawn text panel of the profile window: a title line and the
// statistics lines (minimum, maximum, most frequent value, average, deviation, area or length),
// filled from a profile shape or an image window's statistics, and copied as text.
//   Fonts: the title is the caption font two units larger in magnitude and underlined; the lines use
//   the menu font. Margins are 8 pixels on every side.
//   Values: minimum, maximum and most frequent "%.0f", average and deviation "%.2f", each followed
//   by " [<unit>]" when the calibration is enabled and its reliability is above 0.
//   CalcSize: widest extent × (title height, doubled when there are lines, + every line's height),
//   plus the margins when both are non-zero.
//   UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/widgets/ListBox.h"
#include "platform/ui/widgets/Wnd.h"
#include "viewer/model/HounsfieldUnits.h"
#include "viewer/model/ImageStatistics.h"
#include "viewer/model/ProfileBase.h"

// DrawItem takes the layer's DRAWITEMSTRUCT; it reads its DC and item rectangle.
class CProfileDataControl : public CWnd {
 public:
  CProfileDataControl();
  ~CProfileDataControl() override = default;

  void Clear();
  void SetAreaProfile(double dMin, double dMax, double dMostFrequent, const CProfileBase& shape,
                      const CHounsfieldUnits& calibration);
  void SetLineProfile(double dMin, double dMax, const CProfileBase& shape, const CHounsfieldUnits& calibration);
  void SetImageStatistics(const IImageStatistics& window, const CHounsfieldUnits& calibration);
  void AddStatistics(double dMin, double dMax, double dMostFrequent, double dAverage, double dDeviation,
                     const CHounsfieldUnits& calibration, BOOL bMostFrequent);
  std::wstring GetStatisticsText() const;
  void CalcSize(SIZE& size);
  void SetBkColor(COLORREF color) { m_crBackground = color; }
  virtual void DrawItem(const DRAWITEMSTRUCT* pDrawItem);

  const std::vector<std::wstring>& GetLines() const { return m_lines; }
  const std::wstring& GetTitle() const { return m_strTitle; }
  const LOGFONTW& GetTitleFont() const { return m_titleFont; }
  const LOGFONTW& GetLineFont() const { return m_lineFont; }

  void OnPaint() override;

 protected:
  std::vector<std::wstring> m_lines;
  std::wstring m_strTitle;

 private:
  void AppendFormatted(UINT nIDS, const std::wstring& value);
  void Measure(CDC& dc, SIZE& size) const;

  LOGFONTW m_titleFont;
  LOGFONTW m_lineFont;
  COLORREF m_crText;
  COLORREF m_crBackground;
  COLORREF m_crFrame;
  int m_nMarginX = 8;
  int m_nMarginY = 8;
};
