/*
 * Converts Qt fonts to LOGFONTW, paints solid fills and frames, buffers drawing off screen and
 * undoes temporary changes to a device context. CMemDC sizes its bitmap from the target's clip
 * box, shifts its window origin to match and copies the picture across in its destructor, so the
 * target must outlive it. The selectors share one pattern: the first Select saves the old value,
 * later ones leave it alone, and Restore clears the saved mark.
 */
#include "platform/ui/gdi/GdiObjects.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace plat::ui {

LOGFONTW LogFontFromFont(const QFont& font) {
  LOGFONTW lf;
  // Without a pixel size, points are scaled: 9 pt gives 9 * 96 / 72 = 12, so lfHeight becomes -12.
  const int pixels = font.pixelSize() > 0 ? font.pixelSize()
                                          : static_cast<int>(std::lround(std::max(0.0, font.pointSizeF()) * 96.0 / 72.0));
  lf.lfHeight = -pixels;
  lf.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  const std::wstring face = font.family().toStdWString();
  // At most 31 characters, so the zero-initialised array keeps its terminator.
  std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 31), lf.lfFaceName);
  return lf;
}

MemDCBitmap::MemDCBitmap(CDC* pTarget) {
  pTarget->GetClipBox(&m_rcClip);
  // An empty clip box gives a null image, which ~CMemDC checks for before painting.
  m_bitmap = QImage(std::max(0, m_rcClip.Width()), std::max(0, m_rcClip.Height()), QImage::Format_RGB32);
  m_bitmap.fill(0xFF000000u);
}

}  // namespace plat::ui

void FillRect(CDC& dc, const RECT& rect, const CBrush& brush) {
  if (brush.IsSet()) dc.FillSolidRect(rect, brush.GetColor());
}

void FrameRect(CDC& dc, const RECT& rect, const CBrush& brush) {
  CRect r(rect);
  // Normalised first, so that the + 1 and - 1 below step inwards on each side.
  r.NormalizeRect();
  if (!brush.IsSet() || r.IsRectEmpty()) return;
  const COLORREF c = brush.GetColor();
  dc.FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), c);
  dc.FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), c);
  dc.FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), c);
  dc.FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), c);
}

// The bitmap's base class comes before CDC, so m_bitmap is built when CDC receives its address.
CMemDC::CMemDC(CDC* pDC) : plat::ui::MemDCBitmap(pDC), CDC(&m_bitmap), m_pDC(pDC) {
  SetWindowOrg(m_rcClip.left, m_rcClip.top);
}

CMemDC::~CMemDC() {
  if (!m_bMemDC || m_bitmap.isNull()) return;
  POINT at{m_rcClip.left, m_rcClip.top};
  m_pDC->LPtoDP(&at);
  QPainter painter(m_pDC->GetImage());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(at.x, at.y, m_bitmap);
}

void CSelFont::Select(const LOGFONTW& font) {
  if (!m_bOld) {
    // Copied before SelectFont, because GetFont returns a reference to the device context's own
    // font.
    m_oldFont = m_pDC->GetFont();
    m_bOld = true;
  }
  m_font = font;
  m_pDC->SelectFont(m_font);
}

void CSelFont::Restore() {
  if (m_bOld) m_pDC->SelectFont(m_oldFont);
  m_bOld = false;
}

void CSelTextColor::Select(COLORREF color) {
  const COLORREF old = m_pDC->SetTextColor(color);
  // CLR_INVALID marks that nothing is saved yet.
  if (m_crOld == CDC::CLR_INVALID) m_crOld = old;
}

void CSelTextColor::Restore() {
  if (m_crOld != CDC::CLR_INVALID) m_pDC->SetTextColor(m_crOld);
  m_crOld = CDC::CLR_INVALID;
}

void CSelBkMode::Select(int mode) {
  const int old = m_pDC->SetBkMode(mode);
  // 0 can mark "nothing saved" because the background modes are 1 and 2.
  if (m_nOld == 0) m_nOld = old;
}

void CSelBkMode::Restore() {
  if (m_nOld != 0) m_pDC->SetBkMode(m_nOld);
  m_nOld = 0;
}

void CSelTextAlign::Select(UINT align) {
  const UINT old = m_pDC->SetTextAlign(align);
  // 0 is a real alignment here (TA_LEFT | TA_TOP), so GDI_ERROR is the mark instead.
  if (m_nOld == GDI_ERROR) m_nOld = old;
}

void CSelTextAlign::Restore() {
  if (m_nOld != GDI_ERROR) m_pDC->SetTextAlign(m_nOld);
  m_nOld = GDI_ERROR;
}
