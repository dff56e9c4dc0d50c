/*
 * Shows a picture with text over it in a frameless window that stays on top, optionally shaped and
 * faded, and then deletes itself. Call Create first, then SetBitmap, then Show: SetBitmap works
 * out size and position from the style and parent that Create stored, and Show applies them. A
 * timeout, click or key goes through HideLater to Hide, which ends in Destroy and "delete this".
 * The object must therefore come from new, and its pointer must not be used after it has hidden.
 */
#include "packageviewer/windows/SplashScreenEx.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "packageviewer/windows/PellarResources.h"
#include "platform/ui/widgets/WndWidget.h"

namespace pellar {

namespace {

constexpr UINT WM_KEYDOWN_ = 0x0100, WM_SYSKEYDOWN_ = 0x0104, WM_LBUTTONDOWN_ = 0x0201, WM_RBUTTONDOWN_ = 0x0204,
               WM_MBUTTONDOWN_ = 0x0207, WM_NCLBUTTONDOWN_ = 0x00A1, WM_NCRBUTTONDOWN_ = 0x00A4,
               WM_NCMBUTTONDOWN_ = 0x00A7;

// The window class is registered once per process, as a system class would be.
bool g_bClassRegistered = false;

// Fades the window's opacity; without a compositor (the offscreen platform) there is none.
void FadeWindow(QWidget* pWidget, int durationMs, bool bHide) {
  // The widget owns the animation, which also deletes itself at the end. start() returns at once
  // and the fade runs from the event loop, so callers cannot take it as finished.
  auto* pAnimation = new QPropertyAnimation(pWidget, "windowOpacity", pWidget);
  pAnimation->setDuration(durationMs);
  pAnimation->setStartValue(bHide ? 1.0 : 0.0);
  pAnimation->setEndValue(bHide ? 0.0 : 1.0);
  pAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Null means no fading; Show and Hide test for it and then switch the window at once.
CSplashScreenEx::AnimateWindowFn LookUpAnimateWindow() {
  return QGuiApplication::platformName() == QStringLiteral("offscreen") ? nullptr : &FadeWindow;
}

}  // namespace

CSplashScreenEx::CSplashScreenEx()
    : m_pfnAnimateWindow(LookUpAnimateWindow()), m_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {}

CSplashScreenEx::~CSplashScreenEx() = default;

QWidget* CSplashScreenEx::CreateWidget(QWidget*) {
  // Owned by the owner's window, but a top-level window of its own.
  QWidget* pOwner = m_pParent ? m_pParent->GetWidget() : nullptr;
  auto* pWidget = new plat::ui::CWndWidget<QWidget>(this, pOwner);
  // Qt::Widget is zero and so adds no flag when a shadow is wanted. Refusing focus, with the
  // attribute below, keeps the splash from taking the keyboard from the application.
  pWidget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | (m_dwStyle & CSS_SHADOW ? Qt::Widget : Qt::NoDropShadowWindowHint));
  pWidget->setAttribute(Qt::WA_ShowWithoutActivating);
  pWidget->setCursor(Qt::ArrowCursor);
  return pWidget;
}

// Works without limits just once per process. A second call with CSS_SHADOW gives a window without
// shadow, and one without it returns FALSE. After a failure Hide does nothing for lack of a
// widget, so the caller still has to delete the object.
BOOL CSplashScreenEx::Create(CWnd* pWndParent, const wchar_t* szText, DWORD dwTimeout, DWORD dwStyle) {
  m_pParent = pWndParent;
  m_strText = szText ? szText : L"";
  m_nTimeoutMs = dwTimeout;
  m_dwStyle = dwStyle;
  if (g_bClassRegistered) {
    // Registering again fails: the shadow is given up, and without it so is the window.
    if (!(m_dwStyle & CSS_SHADOW)) return FALSE;
    m_dwStyle &= ~CSS_SHADOW;
  }
  g_bClassRegistered = true;
  // Made hidden and without size; Show gives it the picture's geometry. Style and parent are
  // stored before this because CreateWidget reads them.
  return CWnd::Create(nullptr, RECT{0, 0, 0, 0}, 0, false);
}

BOOL CSplashScreenEx::SetBitmap(UINT nBitmapID, short red, short green, short blue) {
  // Unlike the file version below, a failed load leaves no picture behind.
  m_bitmap = QImage();
  const QImage bitmap = LoadBitmapResource(nBitmapID);
  if (bitmap.isNull()) return FALSE;
  return TakeBitmap(bitmap, red, green, blue);
}

BOOL CSplashScreenEx::SetBitmap(const std::wstring& strFileName, short red, short green, short blue) {
  const QImage bitmap(QString::fromStdWString(strFileName));
  if (bitmap.isNull()) return FALSE;  // the previous picture stays
  return TakeBitmap(bitmap, red, green, blue);
}

BOOL CSplashScreenEx::TakeBitmap(const QImage& bitmap, short red, short green, short blue) {
  m_bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
  m_nBitmapWidth = m_bitmap.width();
  m_nBitmapHeight = m_bitmap.height();
  // The text area becomes the whole picture, so SetTextRect has to be called after SetBitmap to
  // last.
  m_rcText = RECT{0, 0, m_nBitmapWidth, m_nBitmapHeight};
  if (m_dwStyle & CSS_CENTERSCREEN) {
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QRect area = pScreen ? pScreen->availableGeometry() : QRect(0, 0, 0, 0);
    m_nX = (area.width() - m_nBitmapWidth) / 2;
    m_nY = (area.height() - m_nBitmapHeight) / 2;
  } else if ((m_dwStyle & CSS_CENTERAPP) && m_pParent && m_pParent->GetWidget()) {
    RECT owner{};
    m_pParent->GetWindowRect(&owner);
    // For an owner from 100 to 900 and a picture 400 wide, (800 - 400) / 2 + 100 puts the left
    // edge at 300. A picture wider than the owner sticks out evenly on both sides.
    m_nX = (owner.right - owner.left - m_nBitmapWidth) / 2 + owner.left;
    m_nY = (owner.bottom - owner.top - m_nBitmapHeight) / 2 + owner.top;
  }
  // One component of -1 is enough to mean "no transparent colour" and makes the window a full
  // rectangle again.
  if (red == -1 || green == -1 || blue == -1) {
    m_bShaped = false;
    m_hRegion = QRegion();
    if (GetWidget()) GetWidget()->clearMask();
    return TRUE;
  }
  m_hRegion = RegionFromColour(m_bitmap, qRgb(red & 0xFF, green & 0xFF, blue & 0xFF));
  m_bShaped = true;
  // Without a widget the region is only stored, and Show does not apply it; this is why Create has
  // to come before SetBitmap for a shaped window.
  if (GetWidget()) {
    GetWidget()->setMask(m_hRegion);
    Invalidate();
  }
  return TRUE;
}

QRegion CSplashScreenEx::RegionFromColour(const QImage& image, QRgb transparent) {
  const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
  // The top byte is not part of the colour, so it is masked off here and in the comparisons.
  const QRgb key = transparent & 0xFFFFFF;
  QRegion region;
  for (int y = pixels.height() - 1; y >= 0; --y) {
    const auto* pRow = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width();) {
      if ((pRow[x] & 0xFFFFFF) == key) {
        ++x;
        continue;
      }
      // Each run of visible pixels becomes one rectangle a pixel high. In a row with the key
      // colour at 0, 1 and 5, first is 2 and x stops at 5, giving a width of 3. An image wholly in
      // the key colour yields an empty region.
      const int first = x;
      while (x < pixels.width() && (pRow[x] & 0xFFFFFF) != key) ++x;
      region += QRect(first, y, x - first, 1);
    }
  }
  return region;
}

void CSplashScreenEx::Show() {
  QWidget* pWidget = GetWidget();
  if (!pWidget) return;
  pWidget->setGeometry(m_nX, m_nY, m_nBitmapWidth, m_nBitmapHeight);
  if ((m_dwStyle & CSS_FADEIN) && m_pfnAnimateWindow) {
    // Set before show() so that the window does not flash up at full strength before the fade
    // begins.
    pWidget->setWindowOpacity(0.0);
    pWidget->show();
    m_pfnAnimateWindow(pWidget, 500, false);
  } else {
    pWidget->show();
  }
  // The time counts from here and includes the fade-in: 2000 ms leaves about 1500 at full
  // strength. Zero keeps the window until Hide is called.
  if (m_nTimeoutMs != 0) SetTimer(1, m_nTimeoutMs);
}

void CSplashScreenEx::Hide() {
  QWidget* pWidget = GetWidget();
  if (!pWidget || m_bHiding) return;
  // Stops a second call during the fade-out from scheduling another Destroy for the same object.
  m_bHiding = true;
  if ((m_dwStyle & CSS_FADEOUT) && m_pfnAnimateWindow && pWidget->isVisible()) {
    m_pfnAnimateWindow(pWidget, 200, true);
    // The window goes once the fade is over.
    QTimer::singleShot(200, QCoreApplication::instance(), [this] { Destroy(); });
    return;
  }
  pWidget->hide();
  // The object is gone when this returns, so nothing may touch a member afterwards.
  Destroy();
}

void CSplashScreenEx::Destroy() {
  DestroyWindow();
  PostNcDestroy();
}

void CSplashScreenEx::PostNcDestroy() { delete this; }

void CSplashScreenEx::RedrawNow() {
  if (!GetWidget()) return;
  // Marks the window and paints it straight away, so new text appears even while the program is
  // busy and not handling events.
  Invalidate();
  UpdateWindow();
}

void CSplashScreenEx::SetText(const std::wstring& strText) {
  m_strText = strText;
  RedrawNow();
}

void CSplashScreenEx::SetTextColor(COLORREF crTextColor) {
  m_crText = crTextColor;
  RedrawNow();
}

void CSplashScreenEx::SetTextRect(const RECT& rcText) {
  m_rcText = rcText;
  RedrawNow();
}

// Neither this nor SetTextFont repaints; set the font before SetText, or the old look stays until
// the next paint.
void CSplashScreenEx::SetTextDefaultFont() { m_font = QFontDatabase::systemFont(QFontDatabase::GeneralFont); }

void CSplashScreenEx::SetTextFont(const std::wstring& strFontName, int nSize, DWORD dwStyle) {
  QFont font(QString::fromStdWString(strFontName));
  // nSize is in tenths of a point: 120 gives 12 points. Qt refuses sizes of zero or less.
  font.setPointSizeF(nSize / 10.0);
  font.setBold((dwStyle & CSS_TEXT_BOLD) != 0);
  font.setItalic((dwStyle & CSS_TEXT_ITALIC) != 0);
  font.setUnderline((dwStyle & CSS_TEXT_UNDERLINE) != 0);
  m_font = font;
}

// OnPaint lays the picture over the window, so clearing it first would only cause flicker.
BOOL CSplashScreenEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CSplashScreenEx::OnPaint() {
  QPainter painter(&BackingImage());
  painter.drawImage(0, 0, m_bitmap);
  painter.setFont(m_font);
  painter.setPen(QColor(GetRValue(m_crText), GetGValue(m_crText), GetBValue(m_crText)));
  // DT_LEFT and DT_TOP are zero and cannot be tested as bits, so they are what remains when no
  // other flag matches. Centring wins over right or bottom alignment.
  int flags = m_nTextFormat & DT_SINGLELINE ? Qt::TextSingleLine : Qt::TextWordWrap;
  flags |= m_nTextFormat & DT_CENTER ? Qt::AlignHCenter : m_nTextFormat & DT_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
  flags |= m_nTextFormat & DT_VCENTER ? Qt::AlignVCenter : m_nTextFormat & DT_BOTTOM ? Qt::AlignBottom : Qt::AlignTop;
  painter.drawText(QRect(m_rcText.left, m_rcText.top, m_rcText.right - m_rcText.left, m_rcText.bottom - m_rcText.top),
                   flags, QString::fromStdWString(m_strText));
}

void CSplashScreenEx::OnTimer(UINT_PTR nIDEvent) {
  // The timer would fire again and again; stopping it makes the timeout happen once.
  KillTimer(nIDEvent);
  HideLater();
}

// The widget is the receiver of the queued call, so Qt drops the call if the widget is destroyed
// before it runs.
void CSplashScreenEx::HideLater() {
  // The event that asks for it ends first: the window and its timers go afterwards.
  if (GetWidget()) QMetaObject::invokeMethod(GetWidget(), [this] { Hide(); }, Qt::QueuedConnection);
}

// Returns TRUE when the message was used to close the splash. The mouse and key handlers below
// pass through here, so CSS_HIDEONCLICK is checked in one place.
BOOL CSplashScreenEx::PreTranslateMessage(UINT message) {
  if (!(m_dwStyle & CSS_HIDEONCLICK)) return FALSE;
  switch (message) {
    case WM_NCLBUTTONDOWN_:
    case WM_NCRBUTTONDOWN_:
    case WM_NCMBUTTONDOWN_:
    case WM_KEYDOWN_:
    case WM_SYSKEYDOWN_:
    case WM_LBUTTONDOWN_:
    case WM_RBUTTONDOWN_:
    case WM_MBUTTONDOWN_:
      HideLater();
      return TRUE;
    default:
      return FALSE;
  }
}

void CSplashScreenEx::OnLButtonDown(UINT, CPoint) { PreTranslateMessage(WM_LBUTTONDOWN_); }
void CSplashScreenEx::OnRButtonDown(UINT, CPoint) { PreTranslateMessage(WM_RBUTTONDOWN_); }
void CSplashScreenEx::OnMButtonDown(UINT, CPoint) { PreTranslateMessage(WM_MBUTTONDOWN_); }
void CSplashScreenEx::OnKeyDown(UINT, UINT, UINT) { PreTranslateMessage(WM_KEYDOWN_); }

}  // namespace pellar
