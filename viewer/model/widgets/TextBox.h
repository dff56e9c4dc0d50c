// CTextBox: the in-place multi-line edit box of the text annotations, a QPlainTextEdit child
// window. Create adds WS_BORDER and ES_MULTILINE to the style; ES_CENTER and ES_RIGHT align the
// text, WS_VISIBLE shows it. While the window lives, its text follows every edit; when the window
// is destroyed (DestroyWindow, Destroy, the parent going, or the box itself) the text is copied
// into the bound string. With notify set, losing the focus posts
// WMU_NOTIFY_TEXTBOX_KILLFOCUS (wParam the box's handle, lParam 0) to the parent window.
// InstallTextBoxMaker makes the text annotations open this box. UI thread only.
#pragma once
#include <string>

#include "platform/ui/widgets/Wnd.h"
#include "viewer/model/TextBoxWindow.h"

class CTextBox : public CWnd, public ITextBoxWindow {
 public:
  // pBound (may be null) receives the text when the window is destroyed; it outlives the box.
  CTextBox(std::wstring* pBound, BOOL bNotify) : m_pBound(pBound), m_bNotify(bNotify) {}
  ~CTextBox() override;

  // ITextBoxWindow. pParent must be a window (CWnd); null means the main window.
  BOOL Create(DWORD dwStyle, const RECT& rect, CCmdTarget* pParent, UINT nID) override;
  BOOL IsWindowCreated() const override { return GetWidget() ? TRUE : FALSE; }
  void Destroy() override { DestroyWindow(); }
  HWND GetHandle() const override { return GetSafeHwnd(); }
  void SetLogFont(const LOGFONTW& logFont, CDC* pDC) override;
  void SetMargins(int iLeft, int iRight) override;
  void SetText(const std::wstring& text) override;
  std::wstring GetText() const override { return m_strText; }
  void SetSel(int iStart, int iEnd) override;
  void SetFocus() override { CWnd::SetFocus(); }
  DWORD GetStyle() const override { return m_dwStyle; }
  void ModifyStyle(DWORD dwRemove, DWORD dwAdd) override;
  void Invalidate() override;

  // The edit widget's focus loss.
  void OnEditFocusLost();

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;
  void OnDestroy() override;

 private:
  void ApplyStyle();

  std::wstring* m_pBound;
  BOOL m_bNotify;
  DWORD m_dwStyle = 0;
  std::wstring m_strText;
};

void InstallTextBoxMaker();
