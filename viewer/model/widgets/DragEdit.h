// CDragEdit: a multi-line edit that moves or copies its selected text by drag and drop, within
// itself and to and from other windows, as the drag flags allow (bit 1: drags start from the
// selection, bit 2: drops are taken; both clear by default). Positions are (line, column): the
// line is the text block and the column the characters from its start. A press inside the
// selection with bit 1 set starts a drag of the text (UTF-16 with a closing zero under CF_TEXT,
// and as plain text); dropped back inside the edit with the move effect, the text moves (before
// the selection, or after it with the drop point moved left by the text's length) and a drop on
// the selection itself, its ends included, is refused and the selection collapses at the mouse.
// Without the flags the edit behaves towards the mouse as a plain multi-line edit: a click inside
// the selection collapses it. CDEDropTarget takes drops (registered with Register) of CF_TEXT or of
// the print application's patient token, Ctrl choosing copy over move. The drag loop runs modally
// inside the press (Qt's drag). User-interface thread only.
#pragma once
#include <QPoint>
#include <functional>
#include <string>

#include "platform/ui/widgets/DataSource.h"
#include "platform/ui/widgets/Edit.h"

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000u;

// The print application's patient token, as a registered clipboard format.
UINT PatientTokenClipboardFormat();

class CDragEdit;

class CDEDataSource : public CDataSource {
 public:
  // Runs the drag of what was cached; the effect the drop chose (DROPEFFECT_NONE when cancelled
  // or refused). The rectangle (screen pixels) is where the mouse may move before the drag begins.
  DROPEFFECT DoDragDrop(QWidget* pSource, DROPEFFECT dwEffects, const RECT& rcStartDrag);

  // Replaces the platform's drag loop (tests drive the drop target through it).
  std::function<DROPEFFECT(CDEDataSource& source, DROPEFFECT dwEffects)> m_runDragLoop;
};

class CDEDropTarget {
 public:
  // Binds the target to the edit and makes the edit take drops.
  BOOL Register(CDragEdit* pEdit);

  DROPEFFECT OnDragEnter(const CDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  DROPEFFECT OnDragOver(const CDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  void OnDragLeave();
  DROPEFFECT OnDragScroll(DWORD dwKeyState, CPoint point);
  BOOL OnDrop(const CDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);

  // Pixels along each edge of the client area where a drag scrolls.
  static constexpr int nScrollInset = 11;

  BOOL m_bDragOver = FALSE;
  CDragEdit* m_pEdit = nullptr;
};

class CDragEdit : public CEdit {
 public:
  CDragEdit() = default;

  // WM_LBUTTONDOWN and WM_SETCURSOR of the edit (client coordinates).
  virtual void OnLButtonDown(UINT nFlags, CPoint point) override;
  virtual BOOL OnSetCursor(CPoint point);

  std::wstring GetSelectedText() const;
  BOOL IsCursorInSelection(CPoint point) const;
  BOOL GetCursorCharPos(CPoint point, int& nLine, int& nCol) const;
  CPoint PosFromChar(int nChar) const;
  void MoveCaretToCursor(CPoint point);
  void SetCaretAtCursor(CPoint point);
  void SetCaretAt(int nLine, int nCol);
  void CharToLineCol(int nChar, int& nLine, int& nCol) const;
  int LineColToChar(int nLine, int nCol) const;
  // EM_SETMARGINS: the left and right margins in pixels (multi-line).
  void SetEditMargins(int iLeft, int iRight);

  int m_nDragFlags = 0;
  BOOL m_bDragging = FALSE;
  BOOL m_bDroppedOnSelf = FALSE;
  int m_nDropLine = 0;
  int m_nDropCol = 0;
  CDEDropTarget m_dropTarget;
  CDEDataSource m_dataSource;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  // The edit's own handling of the press being dispatched.
  void DefaultLButtonDown();
  // Inserts the text at the caret (undoable), selects it and scrolls it into view.
  void InsertAndSelect(const std::wstring& text);

 private:
  friend class CDEDropTarget;
  int CharFromPoint(CPoint point) const;

  CPoint m_ptDragCaret;  // where the mouse was last during a drag
};
