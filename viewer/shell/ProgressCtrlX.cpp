/*
 * Paints the progress bar and runs its snake mode. Position messages reach WindowProc, which
 * offers them to SetSnakePos and, outside snake mode, passes them to the base control. OnPaint
 * gathers style, range and position in a CDrawInfo and works in spans, pixels along the bar, which
 * MapSpanToRect turns into rectangles just before drawing. The style bits are shared state:
 * SetTextFormat keeps the text mode in them, SetSnakePos the direction.
 */
#include "viewer/shell/ProgressCtrlX.h"

#include <algorithm>
#include <cstdlib>

#include "viewer/shell/ThemeResources.h"

namespace {

// This platform's system colours: the active caption and its gradient end (gradient captions on),
// the button face, the caption and button texts.
constexpr COLORREF kActiveCaption = RGB(153, 180, 209);
constexpr COLORREF kGradientActiveCaption = RGB(185, 209, 234);
constexpr COLORREF kButtonFace = RGB(240, 240, 240);
constexpr COLORREF kCaptionText = RGB(0, 0, 0);
constexpr COLORREF kButtonText = RGB(0, 0, 0);

// The format with the number in place of each "%d" and '%' for "%%".
std::wstring FormatNumber(const std::wstring& format, int value) {
  std::wstring text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size() && (format[i + 1] == L'd' || format[i + 1] == L'%')) {
      text += format[i + 1] == L'd' ? std::to_wstring(value) : std::wstring(1, L'%');
      // Skips the second character of the pair, so "%%d" gives "%d" and not '%' followed by the
      // number.
      ++i;
      continue;
    }
    text += format[i];
  }
  return text;
}

// Pixels along the bar for a position: truncated, computed in float.
int SpanLength(int nPos, int nLower, int nUpper, int nLength) {
  // The bounds must differ, or this divides by zero; GetText and OnPaint test that first. Position
  // 1 in 0 to 3 over 100 pixels gives 33.
  return static_cast<int>(static_cast<float>(nPos - nLower) * static_cast<float>(nLength) /
                          static_cast<float>(nUpper - nLower));
}

}  // namespace

CProgressCtrlX::CProgressCtrlX()
    : m_ardwGradientColors{kActiveCaption, kGradientActiveCaption},
      m_crBk(kButtonFace),
      m_crTextOverBar(kCaptionText),
      m_crTextOverBk(kButtonText) {}

void CProgressCtrlX::SetTextFormat(const std::wstring& format, DWORD dwMode) {
  if (format.empty() || dwMode == 0) {
    ModifyStyle(PBS_SHOW_TEXTONLY, 0);
    SetWindowText(L"");
    return;
  }
  // PBS_SHOW_TEXTONLY is also the mask of both mode bits. Adding position (0x0200) to percent
  // (0x0100) without clearing would leave 0x0300, text only.
  ModifyStyle(PBS_SHOW_TEXTONLY, dwMode & PBS_SHOW_TEXTONLY);
  SetWindowText(format);
}

void CProgressCtrlX::SetWindowText(const std::wstring& text) {
  m_strText = text;
  if (GetWidget()) Invalidate(FALSE);
}

void CProgressCtrlX::SetLayoutColors(const QPalette& palette) {
  const auto ref = [](const QColor& c) {
    return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
  };
  if (IsThemeLoaded()) {
    const COLORREF crText = ref(palette.color(QPalette::HighlightedText));
    SetGradientColors(ref(palette.color(QPalette::Highlight)), RGB(225, 225, 225));
    SetTextColor(crText, crText);
  } else {
    SetGradientColors(RGB(0, 0, 128), RGB(172, 172, 255));
    SetTextColor(RGB(255, 255, 255), RGB(255, 255, 255));
  }
}

void CProgressCtrlX::SetGradientColors(COLORREF crStart, COLORREF crEnd) {
  m_ardwGradientColors = {crStart, crEnd};
  if (GetWidget()) Invalidate(FALSE);
}

std::wstring CProgressCtrlX::GetText() const {
  const DWORD dwMode = GetStyle() & PBS_SHOW_TEXTONLY;
  if (dwMode == 0) return L"";
  int nLower = 0, nUpper = 0;
  GetRange(nLower, nUpper);
  std::wstring format = m_strText;
  int value = 0;
  // The percentage is the length on a bar of 100 pixels: position 30 in 0 to 120 gives 25.
  if (dwMode == PBS_SHOW_PERCENT) {
    if (format.empty()) format = L"%d%%";
    value = nUpper != nLower ? SpanLength(GetPos(), nLower, nUpper, 100) : 0;
  } else if (dwMode == PBS_SHOW_POSITION) {
    if (format.empty()) format = L"%d";
    value = GetPos();
  }
  // In text-only mode the value stays 0, so a "%d" in the text shows as 0.
  return FormatNumber(format, value);
}

LRESULT CProgressCtrlX::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  int nOldPos = 0;
  switch (message) {
    case PBM_SETPOS:
      if (SetSnakePos(nOldPos, static_cast<int>(wParam), FALSE)) return nOldPos;
      break;
    case PBM_DELTAPOS:
      if (SetSnakePos(nOldPos, static_cast<int>(wParam), TRUE)) return nOldPos;
      break;
    case PBM_SETSTEP:
      // Kept for snake mode and also passed on, since outside it the base control handles
      // PBM_STEPIT.
      m_nStep = static_cast<int>(wParam);
      break;
    case PBM_STEPIT:
      if (SetSnakePos(nOldPos, m_nStep, TRUE)) return nOldPos;
      break;
    case PBM_SETBARCOLOR: {
      const auto crStart = static_cast<COLORREF>(lParam);
      // A zero wParam means a plain bar in the start colour, so this message cannot ask for black
      // as the end colour.
      SetGradientColors(crStart, wParam ? static_cast<COLORREF>(wParam) : crStart);
      return static_cast<LRESULT>(CLR_DEFAULT);
    }
    case PBM_SETBKCOLOR:
      m_crBk = static_cast<COLORREF>(lParam);
      if (GetWidget()) Invalidate(FALSE);
      return static_cast<LRESULT>(CLR_DEFAULT);
    default:
      break;
  }
  return CProgressCtrl::WindowProc(message, wParam, lParam);
}

// nNewPos is the head of the block, or the distance to advance with bIncrement. The head may run
// past the upper bound by the snake length, so that the tail can leave the bar too. With range 0
// to 100, length 40, position 100 and tail 80, the head counts as 120; a step of 10 makes it 130
// and the tail 90.
BOOL CProgressCtrlX::SetSnakePos(int& nOldPos, int nNewPos, BOOL bIncrement) {
  if (!(GetStyle() & PBS_SNAKE)) return FALSE;
  int nLower = 0, nUpper = 0;
  GetRange(nLower, nUpper);
  if (bIncrement) {
    int nCurPos = GetPos();
    // The head beyond the end: the position stops at the upper bound, the tail goes on.
    if (nCurPos == nUpper && nCurPos - m_nTail < m_nSnakeLength) nCurPos = m_nTail + m_nSnakeLength;
    // The sign is dropped: the block only advances, and PBS_REVERSE decides which way that looks.
    nNewPos = nCurPos + std::abs(nNewPos);
  }
  // The tail has left the bar, so the direction flips and the excess becomes the new head. With
  // range 0 to 100 and length 40, a head at 140 stepped by 10 gives 150 and restarts at 10 from
  // the other end. The minimum limits a very large step.
  if (nNewPos > nUpper + m_nSnakeLength) {
    ModifyStyle(GetStyle() & PBS_REVERSE ? PBS_REVERSE : 0, GetStyle() & PBS_REVERSE ? 0 : PBS_REVERSE);
    nNewPos = std::min(nUpper + m_nSnakeLength, nNewPos - (nUpper + m_nSnakeLength) + nLower);
  } else if (nNewPos >= nUpper && GetWidget()) {
    Invalidate(TRUE);
  }
  m_nTail = std::max(nNewPos - m_nSnakeLength, nLower);
  // Uses the default handler, since PBM_SETPOS through WindowProc would enter this method again.
  nOldPos = static_cast<int>(DefWindowProc(PBM_SETPOS, static_cast<WPARAM>(nNewPos), 0));
  return TRUE;
}

// The span's top and bottom are ignored. On a horizontal bar from 0 to 200, the span 0 to 50 stays
// there, or becomes 150 to 200 with PBS_REVERSE.
CRect CProgressCtrlX::MapSpanToRect(const CDrawInfo& info, const CRect& span) {
  CRect r = info.rcClient;
  const bool bReverse = (info.dwStyle & PBS_REVERSE) != 0;
  if (info.dwStyle & PBS_VERTICAL) {
    r.top = bReverse ? info.rcClient.top + span.left : info.rcClient.bottom - span.right;
    r.bottom = bReverse ? info.rcClient.top + span.right : info.rcClient.bottom - span.left;
  } else {
    r.left = bReverse ? info.rcClient.right - span.right : info.rcClient.left + span.left;
    r.right = bReverse ? info.rcClient.right - span.left : info.rcClient.left + span.right;
  }
  return r;
}

void CProgressCtrlX::OnPaint() {
  CPaintDC paintDC(this);
  CMemDC dc(&paintDC);
  CDrawInfo info;
  info.pDC = &dc;
  info.dwStyle = GetStyle();
  info.nCurPos = GetPos();
  GetRange(info.nLower, info.nUpper);
  CRect client;
  GetClientRect(&client);
  if (m_pbrBk)
    FillRect(dc, client, *m_pbrBk);
  else
    dc.FillSolidRect(client, m_crBk);
  info.rcClient = CRect(client.left + m_rcBorders.left, client.top + m_rcBorders.top, client.right - m_rcBorders.right,
                        client.bottom - m_rcBorders.bottom);
  // The background is already painted, borders included. Equal bounds must end here because
  // SpanLength divides by their difference.
  if (info.nCurPos < info.nLower || info.nCurPos > info.nUpper || info.nLower == info.nUpper) return;

  const int nLength = (info.dwStyle & PBS_VERTICAL) ? info.rcClient.Height() : info.rcClient.Width();
  const int nBar = SpanLength(info.nCurPos, info.nLower, info.nUpper, nLength);
  const int nTail = (info.dwStyle & PBS_SNAKE) ? SpanLength(m_nTail, info.nLower, info.nUpper, nLength) : 0;
  const CRect rcMax(0, 0, nLength, 0);
  const CRect rcBar(nTail, 0, nBar, 0);
  // Laid over rcMax and clipped to the bar, the gradient keeps each pixel's colour as the bar
  // grows; laid over rcBar, it stretches with the bar.
  if (m_pbrBar)
    FillRect(dc, MapSpanToRect(info, rcBar), *m_pbrBar);
  else
    DrawMultiGradient(info, (info.dwStyle & PBS_RUBBER_BAR) ? rcBar : rcMax, rcBar);
  DrawText(info, rcMax, rcBar);
}

// The colours bound segments of equal width, one fewer than the colours: three over 101 pixels
// give 0 to 50 and 50 to 101. The last segment ends at rcGrad.right itself, so rounding leaves no
// gap.
void CProgressCtrlX::DrawMultiGradient(const CDrawInfo& info, const CRect& rcGrad, const CRect& rcClip) {
  const int nColors = static_cast<int>(m_ardwGradientColors.size());
  if (nColors < 2) return;
  const float fWidth = static_cast<float>(rcGrad.right - rcGrad.left) / static_cast<float>(nColors - 1);
  for (int i = 0; i < nColors - 1; ++i) {
    const int nStart = rcGrad.left + static_cast<int>(static_cast<float>(i) * fWidth);
    const int nEnd =
        i == nColors - 2 ? rcGrad.right : rcGrad.left + static_cast<int>(static_cast<float>(i + 1) * fWidth);
    if (nEnd < rcClip.left) continue;
    DrawGradient(info, CRect(nStart, 0, nEnd, 0), rcClip, m_ardwGradientColors[static_cast<std::size_t>(i)],
                 m_ardwGradientColors[static_cast<std::size_t>(i) + 1]);
    if (nEnd >= rcClip.right) break;
  }
}

// Draws as many bands as the largest channel difference, at most the width and at least 1. From
// RGB(153, 180, 209) to RGB(185, 209, 234) a wide bar gets 32. The last band stops one step short
// of crEnd: its red is 153 + 31 * 32 / 32 = 184.
void CProgressCtrlX::DrawGradient(const CDrawInfo& info, const CRect& rcGrad, const CRect& rcClip, COLORREF crStart,
                                  COLORREF crEnd) {
  const int r0 = static_cast<int>(GetRValue(crStart)), g0 = static_cast<int>(GetGValue(crStart));
  const int b0 = static_cast<int>(GetBValue(crStart));
  const int dr = static_cast<int>(GetRValue(crEnd)) - r0, dg = static_cast<int>(GetGValue(crEnd)) - g0;
  const int db = static_cast<int>(GetBValue(crEnd)) - b0;
  const int nWidth = rcGrad.right - rcGrad.left;
  // The device is always 32 bits per pixel without a palette: every band its own solid colour.
  const int nBands = std::max(1, std::min({std::max({std::abs(dr), std::abs(dg), std::abs(db)}), nWidth}));
  for (int i = 0; i < nBands; ++i) {
    const int nStart = rcGrad.left + i * nWidth / nBands;
    const int nEnd = i == nBands - 1 ? rcGrad.right : rcGrad.left + (i + 1) * nWidth / nBands;
    if (nEnd < rcClip.left) continue;
    const CRect band(std::max(nStart, static_cast<int>(rcClip.left)), 0, std::min(nEnd, static_cast<int>(rcClip.right)),
                     0);
    if (band.left < band.right)
      info.pDC->FillSolidRect(MapSpanToRect(info, band),
                              RGB(static_cast<unsigned>(r0 + i * dr / nBands), static_cast<unsigned>(g0 + i * dg / nBands),
                                  static_cast<unsigned>(b0 + i * db / nBands)));
    if (nEnd >= rcClip.right) break;
  }
}

void CProgressCtrlX::DrawText(const CDrawInfo& info, const CRect& rcMax, const CRect& rcBar) {
  const std::wstring text = GetText();
  if (text.empty()) return;
  CDC& dc = *info.pDC;
  const LOGFONTW font = plat::ui::LogFontFromFont(GetFont());
  CSelFont selFont(&dc, font);
  CSelTextColor selColor(&dc, m_crTextOverBar);
  CSelBkMode selMode(&dc, TRANSPARENT);
  CSelTextAlign selAlign(&dc, TA_BOTTOM | TA_CENTER);

  // Escapement is in tenths of a degree, and the second remainder makes negative angles positive:
  // -900 gives -90, then 270.
  const int nDirection = ((font.lfEscapement / 10) % 360 + 360) % 360;
  const CSize extent = dc.GetTextExtent(text);
  CPoint offset(0, 0);
  int nAlong = 0;
  const bool bVertical = (info.dwStyle & PBS_VERTICAL) != 0;
  // The text hangs from the middle of its bottom edge, so its origin lies half a text height from
  // the centre, on the side its bottom faces: below for 0, right for 90. nAlong is the text's size
  // along the bar; it stays 0 at other angles, so tied text then counts as fitting.
  switch (nDirection) {
    case 0: offset = CPoint(0, extent.cy), nAlong = bVertical ? extent.cy : extent.cx; break;
    case 90: offset = CPoint(extent.cy, 0), nAlong = bVertical ? extent.cx : extent.cy; break;
    case 180: offset = CPoint(0, -extent.cy), nAlong = bVertical ? extent.cy : extent.cx; break;
    case 270: offset = CPoint(-extent.cy, 0), nAlong = bVertical ? extent.cx : extent.cy; break;
    default: break;
  }
  const CPoint oldOrigin = dc.GetViewportOrg();
  const CPoint wndOrg = dc.GetWindowOrg();
  const auto centreOn = [&](const CRect& r) {
    dc.SetViewportOrg((r.left + r.right) / 2 + offset.x / 2 - wndOrg.x, (r.top + r.bottom) / 2 + offset.y / 2 - wndOrg.y);
  };
  if (info.dwStyle & PBS_TIED_TEXT) {
    if (nAlong <= rcBar.right - rcBar.left) {
      centreOn(MapSpanToRect(info, rcBar));
      DrawClippedText(info, rcBar, text, wndOrg);
    }
  } else {
    centreOn(info.rcClient);
    // With two colours the text is drawn at one origin up to three times, each pass clipped to its
    // part, so a letter crossed by the bar's edge shows both.
    if (m_crTextOverBar == m_crTextOverBk) {
      DrawClippedText(info, rcMax, text, wndOrg);
    } else {
      if (rcBar.left < rcBar.right) DrawClippedText(info, rcBar, text, wndOrg);
      selColor.Select(m_crTextOverBk);
      if (rcBar.right < rcMax.right) DrawClippedText(info, CRect(rcBar.right, 0, rcMax.right, 0), text, wndOrg);
      // This part exists only in snake mode, once the tail has left the start.
      if (rcBar.left > rcMax.left) DrawClippedText(info, CRect(rcMax.left, 0, rcBar.left, 0), text, wndOrg);
    }
  }
  dc.SetViewportOrg(oldOrigin.x, oldOrigin.y);
}

void CProgressCtrlX::DrawClippedText(const CDrawInfo& info, const CRect& rcClip, const std::wstring& text,
                                     const CPoint& ptWndOrg) {
  CRect rect = MapSpanToRect(info, rcClip);
  rect = CRect(rect.left - ptWndOrg.x, rect.top - ptWndOrg.y, rect.right - ptWndOrg.x, rect.bottom - ptWndOrg.y);
  info.pDC->SelectClipRgn(&rect);
  info.pDC->TextOut(0, 0, text);
  info.pDC->SelectClipRgn(nullptr);
}
