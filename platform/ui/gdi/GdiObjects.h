// Small GDI helpers over CDC for paint handlers:
// - CBrush: a solid brush (the only kind drawn here); a brush without a colour fills nothing.
// - CMemDC: an off-screen device context over a target's clip box. Drawing uses the target's
//   logical coordinates (its window origin is the clip box's top-left corner); when it goes, the
//   picture is copied onto the target at the clip box. It starts black, and in MM_TEXT.
// - CSelect and its kin put back what they changed in a device context when they go: each records
//   the previous value the first time it changes it (CSelFont the font, CSelTextColor the text
//   colour, CSelBkMode the background mode, CSelTextAlign the alignment) and restores it once.
// User-interface thread only; each object lives for one paint.
#pragma once
#include <QFont>
#include <QImage>

#include "platform/ui/gdi/DC.h"

constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

namespace plat::ui {
// The LOGFONTW of a Qt font: height as minus its pixel size (points at 96 dpi when it has no pixel
// size), weight, italic, underline, strike-out and the family as the face name.
LOGFONTW LogFontFromFont(const QFont& font);
}  // namespace plat::ui

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color) {
    m_color = color;
    m_bSet = true;
    return TRUE;
  }
  BOOL DeleteObject() {
    const bool bWasSet = m_bSet;
    m_bSet = false;
    return bWasSet ? TRUE : FALSE;
  }
  bool IsSet() const { return m_bSet; }
  COLORREF GetColor() const { return m_color; }

 private:
  COLORREF m_color = 0;
  bool m_bSet = false;
};

// Fills the logical rectangle with the brush (FillSolidRect of its colour).
void FillRect(CDC& dc, const RECT& rect, const CBrush& brush);
// Paints the one-unit border just inside the logical rectangle with the brush.
void FrameRect(CDC& dc, const RECT& rect, const CBrush& brush);

namespace plat::ui {
struct MemDCBitmap {
  explicit MemDCBitmap(CDC* pTarget);
  QImage m_bitmap;
  CRect m_rcClip;  // the target's clip box, logical
};
}  // namespace plat::ui

class CMemDC : private plat::ui::MemDCBitmap, public CDC {
 public:
  explicit CMemDC(CDC* pDC);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  const CRect& GetClipRect() const { return m_rcClip; }

 private:
  CDC* m_pDC;
  BOOL m_bMemDC = TRUE;
};

class CSelect {
 public:
  explicit CSelect(CDC* pDC) : m_pDC(pDC) {}
  virtual ~CSelect() = default;
  CSelect(const CSelect&) = delete;
  CSelect& operator=(const CSelect&) = delete;

 protected:
  CDC* m_pDC;
};

class CSelFont : public CSelect {
 public:
  explicit CSelFont(CDC* pDC) : CSelect(pDC) {}
  CSelFont(CDC* pDC, const LOGFONTW& font) : CSelect(pDC) { Select(font); }
  ~CSelFont() override { Restore(); }
  void Select(const LOGFONTW& font);
  void Restore();

 private:
  LOGFONTW m_font;
  LOGFONTW m_oldFont;
  bool m_bOld = false;
};

class CSelTextColor : public CSelect {
 public:
  explicit CSelTextColor(CDC* pDC) : CSelect(pDC) {}
  CSelTextColor(CDC* pDC, COLORREF color) : CSelect(pDC) { Select(color); }
  ~CSelTextColor() override { Restore(); }
  void Select(COLORREF color);
  void Restore();

 private:
  COLORREF m_crOld = CDC::CLR_INVALID;
};

class CSelBkMode : public CSelect {
 public:
  explicit CSelBkMode(CDC* pDC) : CSelect(pDC) {}
  CSelBkMode(CDC* pDC, int mode) : CSelect(pDC) { Select(mode); }
  ~CSelBkMode() override { Restore(); }
  void Select(int mode);
  void Restore();

 private:
  int m_nOld = 0;
};

class CSelTextAlign : public CSelect {
 public:
  explicit CSelTextAlign(CDC* pDC) : CSelect(pDC) {}
  CSelTextAlign(CDC* pDC, UINT align) : CSelect(pDC) { Select(align); }
  ~CSelTextAlign() override { Restore(); }
  void Select(UINT align);
  void Restore();

 private:
  UINT m_nOld = GDI_ERROR;
};
