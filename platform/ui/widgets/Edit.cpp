/*
 * Puts one edit control interface over two Qt widgets. The style given to Create decides in
 * CreateWidget which one is made; the other methods ask the widget's real type by a cast and take
 * the matching branch. With no widget both casts fail, so setters do nothing and getters give
 * empty results. Focus changes and the user's edits of a single line go to the parent as EN_
 * codes.
 */
#include "platform/ui/widgets/Edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "platform/ui/widgets/NativeWidget.h"

namespace {

using LineWidget = plat::ui::CNativeWidget<QLineEdit>;
using TextWidget = plat::ui::CNativeWidget<QPlainTextEdit>;

}  // namespace

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // Stored before the base class creates the window, because CreateWidget reads the style bits.
  m_dwStyle = dwStyle;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CEdit::CreateWidget(QWidget* pParent) {
  QWidget* pWidget;
  if (m_dwStyle & ES_MULTILINE) {
    auto* pText = new TextWidget(this, pParent);
    pText->setReadOnly((m_dwStyle & ES_READONLY) != 0);
    pWidget = pText;
  } else {
    auto* pLine = new LineWidget(this, pParent);
    pLine->setReadOnly((m_dwStyle & ES_READONLY) != 0);
    // textEdited, unlike textChanged, is not emitted by setText. With pLine as context the
    // connection ends with the widget.
    QObject::connect(pLine, &QLineEdit::textEdited, pLine, [this] { NotifyParent(this, EN_CHANGE); });
    pWidget = pLine;
  }
  pWidget->setFocusPolicy(Qt::StrongFocus);
  return pWidget;
}

void CEdit::SetWindowText(const std::wstring& text) {
  // As WM_SETTEXT: no change notification, and the undo buffer starts afresh.
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget())) {
    // The former state is put back afterwards, so signals a caller had blocked stay blocked.
    const bool blocked = pLine->blockSignals(true);
    pLine->setText(QString::fromStdWString(text));
    pLine->blockSignals(blocked);
  } else if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) {
    pText->setPlainText(QString::fromStdWString(text));
  }
}

std::wstring CEdit::GetWindowText() const {
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget())) return pLine->text().toStdWString();
  if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) return pText->toPlainText().toStdWString();
  return {};
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget())) {
    const int length = static_cast<int>(pLine->text().size());
    if (nStartChar < 0) {
      pLine->deselect();
      return;
    }
    // In a text of 5 characters, SetSel(2, -1) gives end 5 and start 2, so 3 characters are
    // selected.
    const int end = (nEndChar < 0 || nEndChar > length) ? length : nEndChar;
    const int start = std::min(nStartChar, length);
    // A start behind the end gives a negative length, which Qt selects backwards: 4 and 1 cover
    // characters 1 to 4 with the caret at 1.
    pLine->setSelection(start, end - start);
  } else if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) {
    QTextCursor cursor = pText->textCursor();
    const int length = static_cast<int>(pText->toPlainText().size());
    cursor.setPosition(std::clamp(nStartChar, 0, length));
    // KeepAnchor leaves the anchor at the start set above and moves just the caret, which makes
    // the selection. Positions past the end are cut to the length, as QTextCursor refuses them.
    cursor.setPosition(nEndChar < 0 ? length : std::min(nEndChar, length), QTextCursor::KeepAnchor);
    pText->setTextCursor(cursor);
  }
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  // Both outputs are defined even when there is no widget.
  nStartChar = nEndChar = 0;
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget())) {
    if (pLine->hasSelectedText()) {
      nStartChar = pLine->selectionStart();
      nEndChar = pLine->selectionEnd();
    } else {
      // QLineEdit reports -1 as selection start when nothing is selected, so the caret position is
      // given as an empty range.
      nStartChar = nEndChar = pLine->cursorPosition();
    }
  } else if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) {
    // Without a selection, QTextCursor gives its position for both ends, so no separate case is
    // needed.
    nStartChar = pText->textCursor().selectionStart();
    nEndChar = pText->textCursor().selectionEnd();
  }
}

// Both Qt calls replace the selected text, or insert at the caret when nothing is selected. Unlike
// SetWindowText they keep the undo history.
void CEdit::ReplaceSel(const std::wstring& text) {
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget()))
    pLine->insert(QString::fromStdWString(text));
  else if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget()))
    pText->insertPlainText(QString::fromStdWString(text));
}

BOOL CEdit::Undo() {
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget()); pLine && pLine->isUndoAvailable()) {
    pLine->undo();
    return TRUE;
  }
  if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget()); pText && pText->document()->isUndoAvailable()) {
    pText->undo();
    return TRUE;
  }
  return FALSE;
}

BOOL CEdit::CanUndo() const {
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget())) return pLine->isUndoAvailable();
  if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) return pText->document()->isUndoAvailable();
  return FALSE;
}

void CEdit::ScrollCaret() {
  if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) pText->ensureCursorVisible();
  // A line edit keeps its caret in view by itself.
}

void CEdit::SetReadOnly(BOOL bReadOnly) {
  if (auto* pLine = qobject_cast<QLineEdit*>(GetWidget())) pLine->setReadOnly(bReadOnly != FALSE);
  if (auto* pText = qobject_cast<QPlainTextEdit*>(GetWidget())) pText->setReadOnly(bReadOnly != FALSE);
}

void CEdit::OnChar(UINT nChar, UINT, UINT) {
  // The widget does the editing through INativeKeys; a derived class that overrides OnChar and
  // does not call this keeps the character out of the text.
  if (auto* pKeys = dynamic_cast<plat::ui::INativeKeys*>(GetWidget())) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (auto* pLine = dynamic_cast<LineWidget*>(GetWidget())) modifiers = pLine->m_modifiers;
    pKeys->DefaultChar(nChar, modifiers);
  }
}

void CEdit::OnSetFocus(CWnd*) { NotifyParent(this, EN_SETFOCUS); }

void CEdit::OnKillFocus(CWnd*) { NotifyParent(this, EN_KILLFOCUS); }

void CEdit::DiscardQueuedCharacters() {
  if (auto* pKeys = dynamic_cast<plat::ui::INativeKeys*>(GetWidget())) pKeys->DropQueuedCharacters();
}
