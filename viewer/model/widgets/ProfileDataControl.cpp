/*
 * Turns grey-level statistics into a title and formatted lines, then measures, paints or exports
 * them. The Set methods replace the title but append to m_lines, so Clear must come first when the
 * panel is filled again. Measure and DrawItem stack the text by the same rule, and a change to the
 * spacing in one has to be made in the other, or the size from CalcSize no longer fits what is
 * painted.
 */
#include "viewer/model/widgets/ProfileDataControl.h"

#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/model/SystemMetrics.h"

namespace {

// The %1 marks where AppendFormatted puts the value, so an edited text must keep it.
const plat::ui::NeutralTexts kProfileTexts{
    {293, L"Area: %1sqmm"},
    {294, L"Area Profile (Gray Level)"},
    {295, L"Line Profile (Gray Level)"},
    {601, L"Length: %1mm"},
    {602, L"Image Statistics (Gray Level)"},
    {603, L"Minimum:  %1"},
    {604, L"Maximum: %1"},
    {605, L"Average:   %1"},
    {606, L"Deviation:  %1"},
    {617, L"Most Frequent: %1"},
};

// Text too wide for the panel ends in an ellipsis, and an ampersand is drawn as itself instead of
// underlining the next letter.
constexpr UINT kProfileTextFormat = DT_WORD_ELLIPSIS | DT_NOPREFIX;

std::wstring ProfileLoad(UINT nID) {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

}  // namespace

CProfileDataControl::CProfileDataControl()
    : m_titleFont(GetCaptionLogFont()),
      m_lineFont(GetMenuLogFont()),
      m_crText(GetSysColor(COLOR_WINDOWTEXT)),
      m_crBackground(GetSysColor(COLOR_WINDOW)),
      m_crFrame(GetSysColor(COLOR_WINDOWFRAME)) {
  // A negative lfHeight gives the character height, so subtracting enlarges the font: -12 becomes
  // -14. A positive height would shrink.
  m_titleFont.lfHeight -= 2;
  m_titleFont.lfUnderline = 1;
}

void CProfileDataControl::Clear() {
  m_strTitle.clear();
  m_lines.clear();
}

void CProfileDataControl::AppendFormatted(UINT nIDS, const std::wstring& value) {
  std::wstring line;
  AfxFormatString1(line, nIDS, value.c_str());
  m_lines.push_back(line);
}

void CProfileDataControl::SetAreaProfile(double dMin, double dMax, double dMostFrequent, const CProfileBase& shape,
                                         const CHounsfieldUnits& calibration) {
  m_strTitle = ProfileLoad(294);
  AppendFormatted(293, plat::FormatText(L"%.2f", shape.m_dValue));
  // Mean and deviation are converted here, each by its own call, while the other three values are
  // printed as passed, so the caller must supply them already in the displayed unit.
  AddStatistics(dMin, dMax, dMostFrequent, calibration.ToHU(shape.GetMean()), calibration.ScaleToHU(shape.GetDeviation()),
                calibration, TRUE);
}

void CProfileDataControl::SetLineProfile(double dMin, double dMax, const CProfileBase& shape,
                                         const CHounsfieldUnits& calibration) {
  m_strTitle = ProfileLoad(295);
  AppendFormatted(601, plat::FormatText(L"%.2f", shape.m_dValue));
  // Remembers how many lines precede the statistics. On an empty panel that is 1 (the length);
  // AddStatistics makes it 5 and the resize cuts it to 3, dropping average and deviation.
  const std::vector<std::wstring> before = m_lines;
  AddStatistics(dMin, dMax, 0, 0, 0, calibration, FALSE);
  // Only the minimum and maximum lines.
  m_lines.resize(before.size() + 2);
}

void CProfileDataControl::SetImageStatistics(const IImageStatistics& window, const CHounsfieldUnits& calibration) {
  m_strTitle = ProfileLoad(602);
  // Average and deviation are printed as the window returns them, without conversion here.
  AddStatistics(calibration.ToHU(0), calibration.ToHU(7999), 0, window.GetImageAverage(), window.GetImageDeviation(),
                calibration, FALSE);
}

// Appends the minimum and maximum first; SetLineProfile depends on that order when it cuts the
// list.
void CProfileDataControl::AddStatistics(double dMin, double dMax, double dMostFrequent, double dAverage,
                                        double dDeviation, const CHounsfieldUnits& calibration, BOOL bMostFrequent) {
  std::wstring unit;
  // The unit stays empty without a usable calibration, so the same formats serve both cases: -12.4
  // prints as "-12", or as "-12 [HU]" when the unit text is HU.
  if (calibration.bEnabled && calibration.iReliability > 0) unit = L" [" + calibration.GetUnitText() + L"]";
  AppendFormatted(603, plat::FormatText(L"%.0f%ls", dMin, unit.c_str()));
  AppendFormatted(604, plat::FormatText(L"%.0f%ls", dMax, unit.c_str()));
  if (bMostFrequent) AppendFormatted(617, plat::FormatText(L"%.0f%ls", dMostFrequent, unit.c_str()));
  AppendFormatted(605, plat::FormatText(L"%.2f%ls", dAverage, unit.c_str()));
  AppendFormatted(606, plat::FormatText(L"%.2f%ls", dDeviation, unit.c_str()));
}

// Joins the lines with CR LF, without the title. Line breaks at the end are stripped, so empty
// last lines vanish too.
std::wstring CProfileDataControl::GetStatisticsText() const {
  std::wstring text;
  for (const std::wstring& line : m_lines) text += line + L"\r\n";
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) text.pop_back();
  return text;
}

// A title 14 high with two lines of 12 gives 28 + 24 = 52, and 68 with the margins. The line font
// stays selected in the DC afterwards.
void CProfileDataControl::Measure(CDC& dc, SIZE& size) const {
  dc.SelectFont(m_titleFont);
  const CSize title = dc.GetTextExtent(m_strTitle);
  LONG width = title.cx;
  LONG height = m_lines.empty() ? title.cy : 2 * title.cy;
  dc.SelectFont(m_lineFont);
  for (const std::wstring& line : m_lines) {
    const CSize extent = dc.GetTextExtent(line);
    width = std::max(width, extent.cx);
    height += extent.cy;
  }
  size.cx = width;
  size.cy = height;
  if (size.cx != 0 && size.cy != 0) {
    size.cx += 2 * m_nMarginX;
    size.cy += 2 * m_nMarginY;
  }
}

void CProfileDataControl::CalcSize(SIZE& size) {
  if (GetWidget()) {
    CClientDC dc(this);
    Measure(dc, size);
  } else {
    // With no widget yet, a one-pixel image supplies a DC for measuring text; nothing is drawn on
    // it.
    QImage scratch(1, 1, QImage::Format_RGB32);
    CDC dc(&scratch);
    Measure(dc, size);
  }
}

void CProfileDataControl::DrawItem(const DRAWITEMSTRUCT* pDrawItem) {
  if (!pDrawItem || !pDrawItem->pDC) return;
  CDC& dc = *pDrawItem->pDC;
  // The DC belongs to the caller, so its state is saved here and put back at the end. HasBrush is
  // kept apart because a colour alone cannot tell that no brush was set.
  const LOGFONTW oldFont = dc.GetFont();
  const int oldStyle = dc.GetPenStyle(), oldWidth = dc.GetPenWidth();
  const COLORREF oldPen = dc.GetPenColor();
  const bool hadBrush = dc.HasBrush();
  const COLORREF oldBrush = dc.GetBrushColor();
  dc.SetBrush(m_crBackground);
  dc.SetPen(PS_SOLID, 1, m_crFrame);
  const RECT& item = pDrawItem->rcItem;
  dc.Rectangle(item.left, item.top, item.right, item.bottom);
  RECT rect{item.left + m_nMarginX, item.top + m_nMarginY, item.right - m_nMarginX, item.bottom - m_nMarginY};
  const COLORREF oldText = dc.SetTextColor(m_crText);
  const int oldBk = dc.SetBkMode(TRANSPARENT);
  dc.SelectFont(m_titleFont);
  RECT titleRect = rect;
  dc.DrawText(m_strTitle, titleRect, kProfileTextFormat);
  if (!m_lines.empty()) {
    const LONG titleHeight = dc.GetTextExtent(m_strTitle).cy;
    dc.SelectFont(m_lineFont);
    // Leaves a gap of one title height below the title, matching the doubled title height in
    // Measure.
    rect.top += 2 * titleHeight;
    for (const std::wstring& line : m_lines) {
      RECT lineRect = rect;
      dc.DrawText(line, lineRect, kProfileTextFormat);
      rect.top += dc.GetTextExtent(line).cy;
    }
  }
  dc.SelectFont(oldFont);
  if (hadBrush)
    dc.SetBrush(oldBrush);
  else
    dc.SetNullBrush();
  dc.SetPen(oldStyle, oldWidth, oldPen);
  dc.SetTextColor(oldText);
  dc.SetBkMode(oldBk);
}

void CProfileDataControl::OnPaint() {
  CPaintDC dc(this);
  DRAWITEMSTRUCT item;
  item.pDC = &dc;
  GetClientRect(&item.rcItem);
  DrawItem(&item);
}
