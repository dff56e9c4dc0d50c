#include "viewer/model/widgets/TextBox.h"

#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>

#include "platform/ui/widgets/WinApp.h"
#include "platform/ui/widgets/WndWidget.h"
#include "viewer/core/RegisteredMessages.h"

namespace {

// The edit widget: Qt's own editing, with the focus loss and the widget's end handed to the box.
class CTextBoxEdit : public QPlainTextEdit {
 public:
  CTextBoxEdit(CTextBox* pBox, QWidget* pParent) : QPlainTextEdit(pParent), m_pBox(pBox) {}
  ~CTextBoxEdit() override {
    if (m_pBox) plat::ui::WndEvents::Gone(*m_pBox);
  }
  void SetSideMargins(int iLeft, int iRight) { setViewportMargins(iLeft, 0, iRight, 0); }

 protected:
  void focusOutEvent(QFocusEvent* e) override {
    QPlainTextEdit::focusOutEvent(e);
    if (m_pBox) m_pBox->OnEditFocusLost();
  }

 private:
  CTextBox* m_pBox;
};

}  // namespace

CTextBox::~CTextBox() { DestroyWindow(); }

QWidget* CTextBox::CreateWidget(QWidget* pParent) {
  auto* pEdit = new CTextBoxEdit(this, pParent);
  QObject::connect(pEdit, &QPlainTextEdit::textChanged, pEdit,
                   [this, pEdit] { m_strText = pEdit->toPlainText().toStdWString(); });
  pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  return pEdit;
}

BOOL CTextBox::Create(DWORD dwStyle, const RECT& rect, CCmdTarget* pParent, UINT nID) {
  CWnd* pParentWnd = pParent ? dynamic_cast<CWnd*>(pParent) : AfxGetMainWnd();
  if (!pParentWnd || !pParentWnd->GetWidget()) return FALSE;
  m_dwStyle = dwStyle | WS_BORDER | ES_MULTILINE;
  m_strText.clear();
  if (!CWnd::Create(pParentWnd, rect, nID, false)) return FALSE;
  ApplyStyle();
  if (m_dwStyle & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

void CTextBox::ApplyStyle() {
  auto* pEdit = static_cast<QPlainTextEdit*>(GetWidget());
  if (!pEdit) return;
  pEdit->setFrameShape((m_dwStyle & WS_BORDER) ? QFrame::Box : QFrame::NoFrame);
  QTextOption option = pEdit->document()->defaultTextOption();
  Qt::Alignment align = Qt::AlignLeft;
  if (m_dwStyle & ES_CENTER)
    align = Qt::AlignHCenter;
  else if (m_dwStyle & ES_RIGHT)
    align = Qt::AlignRight;
  option.setAlignment(align);
  pEdit->document()->setDefaultTextOption(option);
}

void CTextBox::ModifyStyle(DWORD dwRemove, DWORD dwAdd) {
  m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
  ApplyStyle();
}

void CTextBox::Invalidate() {
  if (auto* pEdit = static_cast<QPlainTextEdit*>(GetWidget())) pEdit->viewport()->update();
}

void CTextBox::SetLogFont(const LOGFONTW& logFont, CDC* pDC) {
  QWidget* pWidget = GetWidget();
  if (!pWidget) return;
  LOGFONTW font = logFont;
  if (pDC) {
    // The height of "TEST" in the DC, as the box's cell height.
    const LOGFONTW previous = pDC->GetFont();
    pDC->SelectFont(logFont);
    const CSize size = pDC->GetTextExtent(L"TEST");
    pDC->SelectFont(previous);
    if (size.cy > 0) font.lfHeight = size.cy;
  }
  pWidget->setFont(plat::ui::FontFromLogFont(font));
}

void CTextBox::SetMargins(int iLeft, int iRight) {
  auto* pEdit = static_cast<CTextBoxEdit*>(GetWidget());
  if (!pEdit) return;
  pEdit->document()->setDocumentMargin(0);
  pEdit->SetSideMargins(iLeft, iRight);
}

void CTextBox::SetText(const std::wstring& text) {
  if (auto* pEdit = static_cast<QPlainTextEdit*>(GetWidget())) pEdit->setPlainText(QString::fromStdWString(text));
  m_strText = text;
}

void CTextBox::SetSel(int iStart, int iEnd) {
  auto* pEdit = static_cast<QPlainTextEdit*>(GetWidget());
  if (!pEdit) return;
  QTextCursor cursor = pEdit->textCursor();
  const int length = static_cast<int>(pEdit->toPlainText().size());
  if (iStart == 0 && iEnd == -1) {
    pEdit->selectAll();
    return;
  }
  if (iStart < 0) {  // -1: no selection, the caret stays
    cursor.clearSelection();
  } else {
    cursor.setPosition(std::min(iStart, length));
    cursor.setPosition(iEnd < 0 ? length : std::min(iEnd, length), QTextCursor::KeepAnchor);
  }
  pEdit->setTextCursor(cursor);
}

void CTextBox::OnEditFocusLost() {
  if (!m_bNotify) return;
  CWnd* pParent = GetParent();
  if (!pParent) return;
  PostMessageW(pParent->GetSafeHwnd(), WMU_NOTIFY_TEXTBOX_KILLFOCUS, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
}

void CTextBox::OnDestroy() {
  if (m_pBound) *m_pBound = m_strText;
}

void InstallTextBoxMaker() {
  SetTextBoxMaker([](std::wstring* pBound, BOOL bNotify) -> std::unique_ptr<ITextBoxWindow> {
    return std::make_unique<CTextBox>(pBound, bNotify);
  });
}
