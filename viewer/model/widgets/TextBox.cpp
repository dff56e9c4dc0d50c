/*
 * Wraps a Qt plain-text edit as a text box that grows with its content and hands its text back on
 * closing. Create takes the main frame's shortcuts, builds the edit and styles it; from then on
 * each text change updates m_strText and refits the height. OnDestroy copies m_strText to the
 * caller's string and returns the shortcuts. GetText also reads m_strText rather than the widget,
 * so whatever changes the text must keep that copy current.
 */
#include "viewer/model/widgets/TextBox.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/SystemMetrics.h"

namespace {

// Null before the widget exists or when it is of another type, so callers test the result.
QPlainTextEdit* EditOf(const CWnd& wnd) { return qobject_cast<QPlainTextEdit*>(wnd.GetWidget()); }

QColor QColorOf(COLORREF cr) { return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr)); }

CFrameWnd* MainFrame() { return dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); }

}  // namespace

CTextBox::CTextBox(std::wstring* pstrTextOut, BOOL bNotifyOnKillFocus)
    : m_crText(GetSysColor(COLOR_WINDOWTEXT)),
      m_crBackGnd(GetSysColor(COLOR_WINDOW)),
      m_brBackGnd(GetSysColor(COLOR_WINDOW)),
      m_bNotifyOnKillFocus(bNotifyOnKillFocus),
      m_pstrTextOut(pstrTextOut) {}

// The window must go while this object is still a CTextBox: from a base destructor, virtual calls
// no longer reach this class's OnDestroy, which delivers the text and the shortcuts.
CTextBox::~CTextBox() { DestroyWindow(); }

QWidget* CTextBox::CreateWidget(QWidget* pParent) {
  QWidget* pWidget = CDragEdit::CreateWidget(pParent);
  if (auto* pEdit = qobject_cast<QPlainTextEdit*>(pWidget)) {
    // With pEdit as context the connection ends with the widget. The lambda also holds this, so
    // the widget must not outlive the box.
    QObject::connect(pEdit, &QPlainTextEdit::textChanged, pEdit, [this, pEdit] {
      m_strText = pEdit->toPlainText().toStdWString();
      FitHeight();
    });
    pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  }
  return pWidget;
}

BOOL CTextBox::Create(DWORD dwStyle, int nFormat, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (GetWidget() || !pParentWnd || !pParentWnd->GetWidget()) return FALSE;
  // The frame's shortcuts stay off while the box exists (the first box of several holds them).
  if (CFrameWnd* pFrame = MainFrame(); pFrame && !m_hSavedAccelerators)
    m_hSavedAccelerators = pFrame->DetachAccelerators();
  // Higher bits are dropped: 0x47 becomes 7.
  m_nFormat = nFormat & 0x3F;
  m_dwStyle = dwStyle | WS_BORDER | ES_MULTILINE;
  m_strText.clear();
  // Set before the edit is created, because FitHeight uses it as the lower limit; an inverted
  // rectangle counts as 0.
  m_iCreatedHeight = std::max(0, static_cast<int>(rect.bottom - rect.top));
  if (!CEdit::Create(m_dwStyle, rect, pParentWnd, nID)) return FALSE;
  // Stays hidden until alignment, frame and colours are in place.
  ShowWindow(SW_HIDE);
  ApplyStyle();
  CtlColor();
  if (m_dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CTextBox::Create(DWORD dwStyle, const RECT& rect, CCmdTarget* pParent, UINT nID) {
  // A parent that is not a CWnd casts to null, and the other overload then returns FALSE.
  CWnd* pParentWnd = pParent ? dynamic_cast<CWnd*>(pParent) : AfxGetMainWnd();
  return Create(dwStyle, 3, rect, pParentWnd, nID);
}

int CTextBox::OnCreate() {
  if (CDragEdit::OnCreate() == -1) return -1;
  // Cleared after the base has run, so that nothing it sets up there stays on.
  m_nDragFlags = 0;
  m_bDragging = FALSE;
  m_bDroppedOnSelf = FALSE;
  return 0;
}

void CTextBox::ApplyStyle() {
  QPlainTextEdit* pEdit = EditOf(*this);
  if (!pEdit) return;
  pEdit->setFrameShape((m_dwStyle & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
  QTextOption option = pEdit->document()->defaultTextOption();
  Qt::Alignment align = Qt::AlignLeft;
  // Centring wins when both alignment bits are set.
  if (m_dwStyle & ES_CENTER)
    align = Qt::AlignHCenter;
  else if (m_dwStyle & ES_RIGHT)
    align = Qt::AlignRight;
  option.setAlignment(align);
  pEdit->document()->setDefaultTextOption(option);
}

const CBrush* CTextBox::CtlColor() {
  QPlainTextEdit* pEdit = EditOf(*this);
  if (!pEdit) return nullptr;
  // Starting from the standard palette removes earlier colours once m_bUseBrush is off. The edit
  // is painted from m_crBackGnd but m_brBackGnd is returned, so a new background has to be set in
  // both.
  QPalette palette = pEdit->style() ? pEdit->style()->standardPalette() : QPalette();
  if (m_bUseBrush) {
    palette.setColor(QPalette::Text, QColorOf(m_crText));
    palette.setColor(QPalette::Base, QColorOf(m_crBackGnd));
  }
  pEdit->setPalette(palette);
  return m_bUseBrush ? &m_brBackGnd : nullptr;
}

// A bit in both masks ends up set. Only the border and alignment bits reach the widget here;
// changing WS_VISIBLE neither shows nor hides it.
void CTextBox::ModifyStyle(DWORD dwRemove, DWORD dwAdd) {
  m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
  ApplyStyle();
}

void CTextBox::Invalidate() {
  if (QPlainTextEdit* pEdit = EditOf(*this)) pEdit->viewport()->update();
}

// With a DC, the caller must have selected the font in it already, as SetLogFont does, because the
// measurement uses whatever font is current there.
void CTextBox::SetTextFont(LOGFONTW* pLogFont, CDC* pDC) {
  if (!pLogFont) return;
  const LONG lCallerHeight = pLogFont->lfHeight;
  LONG lHeight = lCallerHeight;
  if (pDC) {
    // The height of "TEST" in the DC with the caller's font selected, in device units.
    const CSize size = pDC->GetTextExtent(L"TEST");
    // Taking the difference of two converted corners cancels the DC's origin, and the absolute
    // value handles an upward y axis. A height of 20 at two pixels per unit gives 40.
    POINT extent[2] = {{0, 0}, {size.cx, size.cy}};
    pDC->LPtoDP(extent, 2);
    const LONG cy = std::abs(extent[1].y - extent[0].y);
    if (cy > 0) lHeight = cy;
  } else {
    // The desktop's client DC: one logical unit per pixel.
    QImage desktop(1, 1, QImage::Format_RGB32);
    CDC dc(&desktop);
    dc.SelectFont(*pLogFont);
    const CSize size = dc.GetTextExtent(L"TEST");
    if (size.cy > 0) lHeight = size.cy;
  }
  m_font = *pLogFont;
  m_font.lfHeight = lHeight;
  if (QWidget* pWidget = GetWidget()) pWidget->setFont(plat::ui::FontFromLogFont(m_font));
  pLogFont->lfHeight = lCallerHeight;
  FitHeight();
}

void CTextBox::FitHeight() {
  QPlainTextEdit* pEdit = EditOf(*this);
  if (!pEdit) return;
  // The lines the text takes at the edit's width (a last empty line counts), within the frame.
  const QFontMetrics metrics(pEdit->font());
  const QMargins margins = pEdit->contentsMargins();
  const int width = std::max(1, pEdit->viewport()->width() - 2 * static_cast<int>(pEdit->document()->documentMargin()));
  // The added X gives a last empty line some content to measure: "a" plus a line break counts as
  // two lines.
  const QString text = pEdit->toPlainText() + QStringLiteral("X");
  const int lines = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, text)
                        .height();
  const int needed = lines + margins.top() + margins.bottom() +
                     2 * static_cast<int>(std::ceil(pEdit->document()->documentMargin())) + 2;
  // With a created height of 40, a need of 34 keeps 40 and a need of 58 gives 58; deleting text
  // shrinks the box again, but not below 40.
  const int height = std::max(m_iCreatedHeight, needed);
  if (height != pEdit->height()) pEdit->resize(pEdit->width(), height);
}

void CTextBox::SetLogFont(const LOGFONTW& logFont, CDC* pDC) {
  LOGFONTW font = logFont;
  if (pDC) {
    const LOGFONTW previous = pDC->GetFont();
    pDC->SelectFont(logFont);
    SetTextFont(&font, pDC);
    pDC->SelectFont(previous);
  } else {
    SetTextFont(&font, nullptr);
  }
}

void CTextBox::SetMargins(int iLeft, int iRight) {
  SetEditMargins(iLeft, iRight);
  FitHeight();
}

void CTextBox::SetText(const std::wstring& text) {
  SetWindowText(text);
  // Create clears m_strText, so text has to be set after it.
  m_strText = text;
}

void CTextBox::SetSel(int iStart, int iEnd) { CEdit::SetSel(iStart, iEnd); }

void CTextBox::OnKillFocus(CWnd* pNewWnd) {
  CDragEdit::OnKillFocus(pNewWnd);
  if (!m_bNotifyOnKillFocus) return;
  CWnd* pParent = GetParent();
  if (!pParent) return;
  // Posted, not sent, so the parent handles it after this focus change has returned; by then the
  // box behind the handle may be gone.
  PostMessageW(pParent->GetSafeHwnd(), WMU_NOTIFY_TEXTBOX_KILLFOCUS, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
}

void CTextBox::OnDestroy() {
  if (m_pstrTextOut) *m_pstrTextOut = m_strText;
  CDragEdit::OnDestroy();
  // Only the box that took the shortcuts holds a handle, so others skip this. The reset prevents a
  // second return.
  if (m_hSavedAccelerators) {
    if (CFrameWnd* pFrame = MainFrame()) pFrame->RestoreAccelerators(m_hSavedAccelerators);
    m_hSavedAccelerators.reset();
  }
}

void InstallTextBoxMaker() {
  SetTextBoxMaker([](std::wstring* pBound, BOOL bNotify) -> std::unique_ptr<ITextBoxWindow> {
    return std::make_unique<CTextBox>(pBound, bNotify);
  });
}
