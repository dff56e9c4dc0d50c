// CSplashScreenEx: a borderless, topmost popup showing a picture with one line of text, shaped by a
// transparent colour (every pixel of another colour belongs to the window), optionally faded in
// and out, centred on the screen or on its owner, hidden by a timer or by a click or key. Hide
// destroys the window, and the object deletes itself then: its owner forgets the pointer after
// Hide (or once the timer fired). User-interface thread only.
#pragma once
#include <QFont>
#include <QImage>
#include <QRegion>
#include <string>

#include "platform/ui/widgets/Wnd.h"

namespace pellar {

class CSplashScreenEx : public CWnd {
 public:
  // Style bits.
  enum : DWORD {
    CSS_FADEIN = 0x01,
    CSS_FADEOUT = 0x02,
    CSS_SHADOW = 0x04,
    CSS_CENTERSCREEN = 0x08,
    CSS_CENTERAPP = 0x10,
    CSS_HIDEONCLICK = 0x20,
  };
  // Text font style bits.
  enum : DWORD { CSS_TEXT_BOLD = 1, CSS_TEXT_ITALIC = 2, CSS_TEXT_UNDERLINE = 4 };
  // Text format bits (as DrawText's).
  enum : UINT { DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8, DT_SINGLELINE = 0x20 };
  // The fade of a window (the system's window animation); null where windows cannot fade.
  using AnimateWindowFn = void (*)(QWidget* pWidget, int durationMs, bool bHide);

  CSplashScreenEx();
  ~CSplashScreenEx() override;

  // The owner may be null or have no window. FALSE when the window class cannot be had (a second
  // splash of the process without the shadow bit) or the window cannot be made.
  BOOL Create(CWnd* pWndParent, const wchar_t* szText = nullptr, DWORD dwTimeout = 2000,
              DWORD dwStyle = CSS_FADEIN | CSS_FADEOUT | CSS_CENTERSCREEN | CSS_HIDEONCLICK);
  // The picture of a bitmap resource, or of a bitmap file; a component of -1 keeps the window
  // rectangular, otherwise the pixels of that colour are cut out of it.
  BOOL SetBitmap(UINT nBitmapID, short red = -1, short green = -1, short blue = -1);
  BOOL SetBitmap(const std::wstring& strFileName, short red = -1, short green = -1, short blue = -1);
  void Show();
  void Hide();

  void SetText(const std::wstring& strText);
  void SetTextColor(COLORREF crTextColor);
  void SetTextRect(const RECT& rcText);
  void SetTextFormat(UINT uTextFormat) { m_nTextFormat = uTextFormat; }
  void SetTextDefaultFont();
  void SetTextFont(const std::wstring& strFontName, int nSize, DWORD dwStyle);

  // The mouse presses and key presses that hide a window of style CSS_HIDEONCLICK (once the event
  // is over); TRUE when the message was taken.
  BOOL PreTranslateMessage(UINT message);

  // The window's shape: the runs of pixels of another colour than the transparent one.
  static QRegion RegionFromColour(const QImage& image, QRgb transparent);

  const std::wstring& GetText() const { return m_strText; }
  const QRegion& GetRegion() const { return m_hRegion; }
  int GetX() const { return m_nX; }
  int GetY() const { return m_nY; }
  bool HasShape() const { return m_bShaped; }

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnMButtonDown(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  // The window is gone: the object deletes itself.
  virtual void PostNcDestroy();

 private:
  BOOL TakeBitmap(const QImage& bitmap, short red, short green, short blue);
  void RedrawNow();
  void HideLater();
  void Destroy();

  AnimateWindowFn m_pfnAnimateWindow = nullptr;
  CWnd* m_pParent = nullptr;
  QImage m_bitmap;
  QFont m_font;
  QRegion m_hRegion;
  bool m_bShaped = false;
  DWORD m_dwStyle = 0;
  UINT m_nTimeoutMs = 2000;
  std::wstring m_strText;
  RECT m_rcText{0, 0, 0, 0};
  UINT m_nTextFormat = 21;
  COLORREF m_crText = 0;
  int m_nBitmapWidth = 0;
  int m_nBitmapHeight = 0;
  int m_nX = 0;
  int m_nY = 0;
  bool m_bHiding = false;
};

}  // namespace pellar
