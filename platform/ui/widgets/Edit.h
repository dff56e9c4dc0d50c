// CEdit: an edit control over QLineEdit (single line) or QPlainTextEdit (ES_MULTILINE). Typed
// characters reach OnChar; the default inserts them as the edit control does (backspace deletes).
// The window text is the edit's text; selections count characters.
#pragma once
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/Control.h"

constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;

class CEdit : public CWnd {
 public:
  CEdit() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  DWORD GetStyle() const { return m_dwStyle; }

  void SetWindowText(const std::wstring& text) override;
  std::wstring GetWindowText() const override;

  // EM_SETSEL: nStart..nEnd, nEnd -1 to the end; nStart -1 removes the selection.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  void GetSel(int& nStartChar, int& nEndChar) const;
  void ReplaceSel(const std::wstring& text);
  // EM_UNDO: takes back the last typed change; FALSE when there is none (setting the text
  // empties the undo buffer).
  BOOL Undo();
  BOOL CanUndo() const;
  // EM_SCROLLCARET.
  void ScrollCaret();
  void SetReadOnly(BOOL bReadOnly = TRUE);

  // The default processing of a character: inserted (backspace deletes before the caret).
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  // Characters typed ahead (delivered before the event loop's next pass) are dropped.
  void DiscardQueuedCharacters();

 private:
  DWORD m_dwStyle = ES_LEFT | ES_AUTOHSCROLL;
};
