// CTextBox: the in-place editor of the text annotations, a CDragEdit with its drag features off
// (they are cleared when the window is created). Create adds WS_BORDER and ES_MULTILINE to the
// style; ES_CENTER and ES_RIGHT align the text, WS_VISIBLE shows it. While the box exists the main
// frame's keyboard shortcuts are off: the first box takes them off the frame and gives them back
// when it is destroyed (a second box meanwhile finds none and gives none back). The text follows
// every edit; when the window is destroyed (DestroyWindow, Destroy, the parent going) it is copied
// into the text-out string. With notify set, losing the focus posts WMU_NOTIFY_TEXTBOX_KILLFOCUS
// (wParam the box's handle, lParam 0) to the parent window when it is still there. The box grows
// downwards as the text's lines need, so that all of the typed text shows in the font. The text and
// background colours paint the edit while use brush is set; otherwise the default colours apply.
// InstallTextBoxMaker makes the text annotations open this box. UI thread only.
#pragma once
#include <string>

#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/widgets/FrameWnd.h"
#include "viewer/model/TextBoxWindow.h"
#include "viewer/model/widgets/DragEdit.h"

class CTextBox : public CDragEdit, public ITextBoxWindow {
 public:
  // pstrTextOut (may be null) receives the text when the window is destroyed; it outlives the box.
  CTextBox(std::wstring* pstrTextOut, BOOL bNotifyOnKillFocus);
  ~CTextBox() override;

  // The low six bits of nFormat are kept; pParent null means the main window.
  virtual BOOL Create(DWORD dwStyle, int nFormat, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // The font of the LOGFONTW with the height "TEST" has in the DC (a desktop DC without one), in
  // device units; the caller's LOGFONTW is left as it was.
  void SetTextFont(LOGFONTW* pLogFont, CDC* pDC);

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

  // Reflected WM_CTLCOLOR: the colours into the edit; the background brush when use brush is set.
  const CBrush* CtlColor();

  COLORREF m_crText;
  COLORREF m_crBackGnd;
  CBrush m_brBackGnd;
  LOGFONTW m_font;
  int m_nFormat = 18;
  BOOL m_bUseBrush = TRUE;
  BOOL m_bNotifyOnKillFocus;
  std::wstring* m_pstrTextOut;
  HACCEL m_hSavedAccelerators;

 protected:
  int OnCreate() override;
  void OnDestroy() override;
  void OnKillFocus(CWnd* pNewWnd) override;
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void ApplyStyle();
  // Grows the box downwards (never below the height it was made with) until the text's lines fit.
  void FitHeight();

  DWORD m_dwStyle = 0;
  int m_iCreatedHeight = 0;
  std::wstring m_strText;
};

void InstallTextBoxMaker();
