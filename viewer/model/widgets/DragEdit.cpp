/*
 * Lets selected text in a multi-line edit be dragged out, dropped in and moved within itself. A
 * left press goes from CDragEditWidget to CDragEdit::OnLButtonDown, which either hands it back as
 * a plain press or runs a drag through CDEDataSource and waits for its end. Qt's drag events on
 * the widget go to CDEDropTarget, once Register has been called. For a move inside the same edit,
 * OnDrop only notes the place, and OnLButtonDown moves the text after the drag returns.
 */
#include "viewer/model/widgets/DragEdit.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "platform/ui/core/RegisteredIds.h"
#include "platform/ui/widgets/NativeWidget.h"

// Registered once and then kept. Programs that register the same name get the same number, so the
// format works between processes.
UINT PatientTokenClipboardFormat() {
  static const UINT format = RegisterClipboardFormatW(L"QVCVarnel_Patient_Token_CC343AD6_6565_4d99_886C_E71BAA05F1B8");
  return format;
}

namespace {

DWORD KeyStateOf(Qt::KeyboardModifiers modifiers) {
  return (modifiers & Qt::ControlModifier) ? MK_CONTROL : 0;
}

// The effect by the keys: Ctrl copies, anything else moves.
DROPEFFECT EffectOfKeys(DWORD dwKeyState) { return (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE; }

// UTF-16 text up to its first zero unit.
std::wstring TextOfUtf16(const std::vector<std::uint8_t>& bytes) {
  std::wstring text;
  // Each unit is two bytes, low byte first. An odd byte at the end is ignored.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    text += static_cast<wchar_t>(unit);
  }
  // Where wchar_t is wider than 16 bits, the way through QString joins surrogate pairs into single
  // characters.
  return QString::fromStdWString(text).toStdWString();
}

// Qt's own text edit with the presses, the mouse cursor and the drops handed to the CDragEdit.
class CDragEditWidget : public plat::ui::CNativeWidget<QPlainTextEdit> {
 public:
  CDragEditWidget(CDragEdit* pEdit, QWidget* pParent) : CNativeWidget(pEdit, pParent), m_pEdit(pEdit) {
    // Drops stay off until CDEDropTarget::Register turns them on, for the widget and its viewport
    // alike.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // Without tracking, Qt reports moves only while a button is down, and the cursor over the
    // selection could not change.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
  }

  void SetSideMargins(int iLeft, int iRight) { setViewportMargins(iLeft, 0, iRight, 0); }

  void DefaultPress() {
    // Works only from within a press that mousePressEvent is handling, because it needs that
    // event.
    if (!m_pPress) return;
    // As a plain edit: a press inside the selection collapses it at the press.
    const QTextCursor current = textCursor();
    const int at = cursorForPosition(m_pPress->position().toPoint()).position();
    // Both ends of the selection count as inside. Were the selection left in place, Qt would
    // prepare a text drag of its own from this press.
    if (current.hasSelection() && at >= current.selectionStart() && at <= current.selectionEnd()) {
      QTextCursor collapsed = current;
      collapsed.setPosition(at);
      setTextCursor(collapsed);
    }
    QPlainTextEdit::mousePressEvent(m_pPress);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !m_pEdit) {
      QPlainTextEdit::mousePressEvent(e);
      return;
    }
    // A drag started by the press runs an event loop in which another press can arrive, so the
    // outer event is put back afterwards.
    QMouseEvent* pOuter = m_pPress;
    m_pPress = e;
    UINT nFlags = MK_LBUTTON;
    if (e->modifiers() & Qt::ControlModifier) nFlags |= MK_CONTROL;
    if (e->modifiers() & Qt::ShiftModifier) nFlags |= MK_SHIFT;
    const QPoint p = e->position().toPoint();
    // The widget can be destroyed while that loop runs. The member is written afterwards only if
    // the widget still exists.
    QPointer<QWidget> alive(this);
    m_pEdit->OnLButtonDown(nFlags, CPoint(p.x(), p.y()));
    if (alive) m_pPress = pOuter;
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (m_pEdit && e->buttons() == Qt::NoButton) {
      const QPoint p = e->position().toPoint();
      // OnSetCursor sets the arrow itself when it returns TRUE. Otherwise the I-beam is put back,
      // or the arrow would stay after leaving the selection.
      if (!m_pEdit->OnSetCursor(CPoint(p.x(), p.y()))) viewport()->setCursor(Qt::IBeamCursor);
    }
    QPlainTextEdit::mouseMoveEvent(e);
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    CDEDropTarget* pTarget = Target();
    if (!pTarget) return e->ignore();
    CDataObject data;
    data.Attach(e->mimeData());
    Answer(e, pTarget->OnDragEnter(&data, KeyStateOf(e->modifiers()), PointOf(e)));
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    CDEDropTarget* pTarget = Target();
    if (!pTarget) return e->ignore();
    CDataObject data;
    data.Attach(e->mimeData());
    const DWORD keys = KeyStateOf(e->modifiers());
    // Scrolling is tried first. It already moves the drag's caret, so OnDragOver is called only
    // when nothing scrolled. The scroll bit is taken off because Qt has no such action.
    const DROPEFFECT scroll = pTarget->OnDragScroll(keys, PointOf(e));
    Answer(e, (scroll & DROPEFFECT_SCROLL) ? scroll & ~DROPEFFECT_SCROLL : pTarget->OnDragOver(&data, keys, PointOf(e)));
  }
  void dragLeaveEvent(QDragLeaveEvent* e) override {
    if (CDEDropTarget* pTarget = Target()) pTarget->OnDragLeave();
    e->accept();
  }
  void dropEvent(QDropEvent* e) override {
    CDEDropTarget* pTarget = Target();
    if (!pTarget) return e->ignore();
    CDataObject data;
    data.Attach(e->mimeData());
    // At the drop the action Qt settled on decides, not the keys.
    const DROPEFFECT effect = e->dropAction() == Qt::CopyAction ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    if (pTarget->OnDrop(&data, effect, PointOf(e))) {
      e->setDropAction(effect == DROPEFFECT_COPY ? Qt::CopyAction : Qt::MoveAction);
      e->accept();
    } else {
      e->ignore();
    }
  }

 private:
  // Null until Register has linked the target to its edit, which makes the drag handlers ignore
  // their events.
  CDEDropTarget* Target() const { return m_pEdit && m_pEdit->m_dropTarget.m_pEdit ? &m_pEdit->m_dropTarget : nullptr; }
  static CPoint PointOf(const QDropEvent* e) {
    const QPoint p = e->position().toPoint();
    return CPoint(p.x(), p.y());
  }
  // Copy wins when both effects are set. The answer has to be given on each enter and move event.
  static void Answer(QDragMoveEvent* e, DROPEFFECT effect) {
    if (effect == DROPEFFECT_NONE) return e->ignore();
    e->setDropAction((effect & DROPEFFECT_COPY) ? Qt::CopyAction : Qt::MoveAction);
    e->accept();
  }

  CDragEdit* m_pEdit;
  // Borrowed from Qt and set only while mousePressEvent runs.
  QMouseEvent* m_pPress = nullptr;
};

// Null when the window has no widget yet or a widget of another kind, so callers test the result.
QPlainTextEdit* TextOf(const CWnd& wnd) { return qobject_cast<QPlainTextEdit*>(wnd.GetWidget()); }

}  // namespace

// ---- data source ----

DROPEFFECT CDEDataSource::DoDragDrop(QWidget* pSource, DROPEFFECT dwEffects, const RECT& /*rcStartDrag*/) {
  // When set, this function replaces Qt's drag altogether and needs no source widget.
  if (m_runDragLoop) return m_runDragLoop(*this, dwEffects);
  if (!pSource) return DROPEFFECT_NONE;
  // Qt's drag starts at once and ends where the mouse is released, the press point included.
  QDrag drag(pSource);
  // The drag takes over ownership of the mime data.
  drag.setMimeData(TakeMimeData());
  Qt::DropActions actions;
  if (dwEffects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (dwEffects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  // Blocks until the mouse is released or the drag is cancelled. Move is the action when no key
  // asks for another.
  const Qt::DropAction action = drag.exec(actions, Qt::MoveAction);
  return action == Qt::CopyAction ? DROPEFFECT_COPY : action == Qt::MoveAction ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
}

// ---- drop target ----

BOOL CDEDropTarget::Register(CDragEdit* pEdit) {
  // The multi-line widget has to exist already, so this must be called after the edit's window is
  // created.
  if (!pEdit || !TextOf(*pEdit)) return FALSE;
  m_pEdit = pEdit;
  TextOf(*pEdit)->setAcceptDrops(true);
  TextOf(*pEdit)->viewport()->setAcceptDrops(true);
  return TRUE;
}

DROPEFFECT CDEDropTarget::OnDragEnter(const CDataObject* pDataObject, DWORD dwKeyState, CPoint /*point*/) {
  // Bit 2 of m_nDragFlags permits drops. Text must be on offer even when the patient format is
  // there too, since this check looks for CF_TEXT alone.
  if (!m_pEdit || !(m_pEdit->m_nDragFlags & 2) || !pDataObject || !pDataObject->IsDataAvailable(CF_TEXT))
    return DROPEFFECT_NONE;
  // Marks an accepted drag. OnDragOver, OnDragScroll and OnDrop do nothing without it, so a drag
  // refused here stays refused until it enters again.
  m_bDragOver = TRUE;
  m_pEdit->SetFocus();
  return EffectOfKeys(dwKeyState);
}

DROPEFFECT CDEDropTarget::OnDragOver(const CDataObject* /*pDataObject*/, DWORD dwKeyState, CPoint point) {
  if (!m_bDragOver) return DROPEFFECT_NONE;
  m_pEdit->MoveCaretToCursor(point);
  return EffectOfKeys(dwKeyState);
}

void CDEDropTarget::OnDragLeave() { m_bDragOver = FALSE; }

DROPEFFECT CDEDropTarget::OnDragScroll(DWORD dwKeyState, CPoint point) {
  QPlainTextEdit* pText = m_pEdit ? TextOf(*m_pEdit) : nullptr;
  if (!m_bDragOver || !pText) return DROPEFFECT_NONE;
  const QRect client = pText->viewport()->rect();
  const QRect inner = client.adjusted(nScrollInset, nScrollInset, -nScrollInset, -nScrollInset);
  const QPoint p(point.x, point.y);
  // Scrolling happens only in the band of nScrollInset pixels along the edge: outside the view or
  // further in, there is none.
  if (!client.contains(p) || inner.contains(p)) return DROPEFFECT_NONE;
  // One line; the vertical direction wins in a corner.
  if (p.y() < inner.top() || p.y() > inner.bottom()) {
    pText->verticalScrollBar()->triggerAction(p.y() < inner.top() ? QAbstractSlider::SliderSingleStepSub
                                                                     : QAbstractSlider::SliderSingleStepAdd);
  } else {
    pText->horizontalScrollBar()->triggerAction(p.x() < inner.left() ? QAbstractSlider::SliderSingleStepSub
                                                                       : QAbstractSlider::SliderSingleStepAdd);
  }
  m_pEdit->MoveCaretToCursor(point);
  return DROPEFFECT_SCROLL | EffectOfKeys(dwKeyState);
}

BOOL CDEDropTarget::OnDrop(const CDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) {
  if (!m_bDragOver || !m_pEdit) return FALSE;
  m_bDragOver = FALSE;
  // Dropping the selection on itself is refused. The source then sees no effect and collapses the
  // selection at the drag's caret.
  if (m_pEdit->m_bDragging && m_pEdit->IsCursorInSelection(point)) return FALSE;
  // The patient format is preferred; plain text is used only when it is absent.
  const UINT patient = PatientTokenClipboardFormat();
  std::optional<std::vector<std::uint8_t>> bytes;
  if (pDataObject && pDataObject->IsDataAvailable(patient))
    bytes = pDataObject->GetData(patient);
  else if (pDataObject && pDataObject->IsDataAvailable(CF_TEXT))
    bytes = pDataObject->GetData(CF_TEXT);
  if (!bytes) return FALSE;
  const std::wstring text = TextOfUtf16(*bytes);
  if ((dropEffect & DROPEFFECT_MOVE) && m_pEdit->m_bDragging) {
    // The source finishes the move inside its own text.
    m_pEdit->m_bDroppedOnSelf = TRUE;
    m_pEdit->CharToLineCol(m_pEdit->CharFromPoint(point), m_pEdit->m_nDropLine, m_pEdit->m_nDropCol);
    return TRUE;
  }
  m_pEdit->SetCaretAtCursor(point);
  m_pEdit->InsertAndSelect(text);
  return TRUE;
}

// ---- the edit ----

QWidget* CDragEdit::CreateWidget(QWidget* pParent) {
  // A single-line edit keeps the base class's widget and gets no drag support from here.
  if (!(GetStyle() & ES_MULTILINE)) return CEdit::CreateWidget(pParent);
  auto* pText = new CDragEditWidget(this, pParent);
  pText->setReadOnly((GetStyle() & ES_READONLY) != 0);
  pText->setFocusPolicy(Qt::StrongFocus);
  return pText;
}

void CDragEdit::SetEditMargins(int iLeft, int iRight) {
  if (auto* pText = dynamic_cast<CDragEditWidget*>(GetWidget())) {
    // Qt's own document margin would add to the side margins, so it is removed.
    pText->document()->setDocumentMargin(0);
    pText->SetSideMargins(iLeft, iRight);
  }
}

void CDragEdit::DefaultLButtonDown() {
  if (auto* pText = dynamic_cast<CDragEditWidget*>(GetWidget())) pText->DefaultPress();
}

int CDragEdit::CharFromPoint(CPoint point) const {
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText) return 0;
  // Positions count a line break as one character, unlike the "\r\n" in the text handed out.
  return std::max(0, pText->cursorForPosition(QPoint(point.x, point.y)).position());
}

void CDragEdit::CharToLineCol(int nChar, int& nLine, int& nCol) const {
  nLine = nCol = 0;
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText) return;
  const QTextBlock block = pText->document()->findBlock(std::max(0, nChar));
  // A position past the end becomes the end of the last line. A block's length includes its
  // separator, hence the 1 taken off.
  if (!block.isValid()) {
    const QTextBlock last = pText->document()->lastBlock();
    nLine = last.blockNumber();
    nCol = last.length() - 1;
    return;
  }
  nLine = block.blockNumber();
  nCol = std::max(0, nChar) - block.position();
}

// The reverse of CharToLineCol. A column beyond the line stops at the line's end, and a line that
// does not exist gives the end of the text.
int CDragEdit::LineColToChar(int nLine, int nCol) const {
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText) return 0;
  const QTextBlock block = pText->document()->findBlockByNumber(nLine);
  if (!block.isValid()) return pText->document()->characterCount() - 1;
  return block.position() + std::clamp(nCol, 0, block.length() - 1);
}

std::wstring CDragEdit::GetSelectedText() const {
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText) return L"";
  QString text = pText->textCursor().selectedText();
  // Qt separates the lines of a selection with U+2029; the rest of the program gets "\r\n".
  // InsertAndSelect turns it back.
  text.replace(QChar(0x2029), QStringLiteral("\r\n"));
  return text.toStdWString();
}

BOOL CDragEdit::GetCursorCharPos(CPoint point, int& nLine, int& nCol) const {
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText || point.x < 0) return FALSE;
  const int nChar = CharFromPoint(point);
  // The line and column are filled in even when the result is FALSE for a point beside the text.
  CharToLineCol(nChar, nLine, nCol);
  // Right of the end of that line.
  QTextCursor end(pText->document()->findBlockByNumber(nLine));
  end.movePosition(QTextCursor::EndOfBlock);
  // Qt finds the nearest character for any point, so the empty space to the right has to be ruled
  // out here, with one pixel of slack.
  return point.x <= pText->cursorRect(end).right() + 1 ? TRUE : FALSE;
}

BOOL CDragEdit::IsCursorInSelection(CPoint point) const {
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText || !pText->textCursor().hasSelection()) return FALSE;
  int nLine = 0, nCol = 0;
  // Keeps a press in the empty space beside a selected line from starting a drag.
  if (!GetCursorCharPos(point, nLine, nCol)) return FALSE;
  const int nChar = LineColToChar(nLine, nCol);
  return nChar >= pText->textCursor().selectionStart() && nChar <= pText->textCursor().selectionEnd() ? TRUE : FALSE;
}

CPoint CDragEdit::PosFromChar(int nChar) const {
  const QPlainTextEdit* pText = TextOf(*this);
  if (!pText || nChar <= 0) return CPoint(0, 0);
  QTextCursor cursor(pText->document());
  // The last valid position is one less than the character count, which includes the final
  // separator.
  cursor.setPosition(std::min(nChar, pText->document()->characterCount() - 1));
  const QRect r = pText->cursorRect(cursor);
  return CPoint(r.left(), r.top());
}

void CDragEdit::MoveCaretToCursor(CPoint point) {
  // Qt's edit keeps one caret with the selection: the drag's caret is the point it was last over.
  m_ptDragCaret = point;
}

void CDragEdit::SetCaretAtCursor(CPoint point) {
  int nLine = 0, nCol = 0;
  CharToLineCol(CharFromPoint(point), nLine, nCol);
  SetCaretAt(nLine, nCol);
}

void CDragEdit::SetCaretAt(int nLine, int nCol) {
  QPlainTextEdit* pText = TextOf(*this);
  if (!pText) return;
  QTextCursor cursor = pText->textCursor();
  // Moving without KeepAnchor drops any selection.
  cursor.setPosition(LineColToChar(nLine, nCol));
  pText->setTextCursor(cursor);
  pText->ensureCursorVisible();
}

void CDragEdit::InsertAndSelect(const std::wstring& text) {
  QPlainTextEdit* pText = TextOf(*this);
  if (!pText) return;
  QString q = QString::fromStdWString(text);
  // With one character per line break the length of q equals the positions it takes up: "a\r\nb"
  // would count 4, but fills 3.
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QTextCursor cursor = pText->textCursor();
  // Read before the insertion, which replaces any selection and moves the cursor.
  const int nStart = cursor.selectionStart();
  cursor.insertText(q);
  cursor.setPosition(nStart);
  cursor.setPosition(nStart + static_cast<int>(q.size()), QTextCursor::KeepAnchor);
  pText->setTextCursor(cursor);
  pText->ensureCursorVisible();
}

BOOL CDragEdit::OnSetCursor(CPoint point) {
  QPlainTextEdit* pText = TextOf(*this);
  if (!pText || !(m_nDragFlags & 1) || !IsCursorInSelection(point)) return FALSE;
  pText->viewport()->setCursor(Qt::ArrowCursor);
  return TRUE;
}

void CDragEdit::OnLButtonDown(UINT /*nFlags*/, CPoint point) {
  QPlainTextEdit* pText = TextOf(*this);
  // Bit 1 of m_nDragFlags permits dragging out. Without it, or away from the selection, the press
  // acts as in a plain edit.
  if (!pText || !(m_nDragFlags & 1) || !IsCursorInSelection(point)) {
    DefaultLButtonDown();
    return;
  }
  // The text and both ends are taken before the drag, since a copy dropped into this edit changes
  // the selection.
  const std::wstring text = GetSelectedText();
  const int nSelStart = pText->textCursor().selectionStart(), nSelEnd = pText->textCursor().selectionEnd();
  int nStartLine = 0, nStartCol = 0, nEndLine = 0, nEndCol = 0;
  CharToLineCol(nSelStart, nStartLine, nStartCol);
  CharToLineCol(nSelEnd, nEndLine, nEndCol);

  std::vector<std::uint8_t> bytes;
  bytes.reserve((text.size() + 1) * 2);
  // Going through QString yields UTF-16 units whatever the width of wchar_t. They are stored low
  // byte first, as TextOfUtf16 reads them.
  for (const QChar c : QString::fromStdWString(text)) {
    bytes.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
  }
  // The closing zero unit at which TextOfUtf16 stops.
  bytes.insert(bytes.end(), {0, 0});
  m_dataSource.CacheData(CF_TEXT, bytes);
  m_dataSource.CacheText(text);

  // Must be set before the drag starts, because OnDrop uses it to recognise text coming from this
  // same edit.
  m_bDragging = TRUE;
  m_bDroppedOnSelf = FALSE;
  // If the mouse does not move, this is where the caret ends up, so a simple click in the
  // selection works as usual.
  m_ptDragCaret = point;
  const QPoint screen = pText->viewport()->mapToGlobal(QPoint(point.x, point.y));
  const RECT rcStart{screen.x() - 5, screen.y() - 5, screen.x() + 5, screen.y() + 5};
  QPointer<QPlainTextEdit> alive(pText);
  const DROPEFFECT effect = m_dataSource.DoDragDrop(pText, DROPEFFECT_COPY | DROPEFFECT_MOVE, rcStart);
  m_bDragging = FALSE;
  // The widget can be gone once the drag's event loop has ended; nothing below may touch it then.
  if (!alive) {
    m_bDroppedOnSelf = FALSE;
    return;
  }
  if (effect == DROPEFFECT_NONE) {
    // Cancelled or refused: the selection collapses where the mouse was last (a click inside the
    // selection places the caret there).
    m_bDroppedOnSelf = FALSE;
    SetCaretAtCursor(m_ptDragCaret);
    return;
  }
  if ((effect & DROPEFFECT_MOVE) && m_bDroppedOnSelf) {
    m_bDroppedOnSelf = FALSE;
    int nLine = m_nDropLine, nCol = m_nDropCol;
    const bool bBefore = nLine < nStartLine || (nLine == nStartLine && nCol < nStartCol);
    const bool bAfter = nLine > nEndLine || (nLine == nEndLine && nCol > nEndCol);
    // Text ahead of the selection does not shift when the selection is removed, so the noted line
    // and column stay right.
    if (bBefore) {
      ReplaceSel(L"");
    } else if (bAfter) {
      // Removing the selection pulls later text forward by its length: with 5 to 10 selected, a
      // drop at 20 lands at 15. This is worked out before the removal, while line and column still
      // fit the old text.
      const int nDrop = LineColToChar(nLine, nCol) - (nSelEnd - nSelStart);
      ReplaceSel(L"");
      CharToLineCol(nDrop, nLine, nCol);
    } else {
      // A drop inside the selection or at either end would change nothing, so the text is left
      // alone.
      return;
    }
    SetCaretAt(nLine, nCol);
    InsertAndSelect(text);
  } else if (effect & DROPEFFECT_MOVE) {
    // Another target has taken the text, so the original goes. After a copy it stays.
    ReplaceSel(L"");
  }
}
