// CDialog: a modal dialog over QDialog. DoModal makes the dialog (a QDialog whose children the
// subclass builds in OnInitDialog, keeping the control ids of its template), runs it modally and
// returns the EndDialog code: IDOK from OnOK, IDCANCEL from OnCancel (Esc, the close button), -1 when
// the dialog cannot be made. OnOK ends the dialog only when UpdateData(TRUE) succeeds.
// Controls report through WM_COMMAND: the IDOK and IDCANCEL buttons reach OnOK and OnCancel, every
// other command reaches OnCommand. While the dialog runs, each key press for it or one of its
// controls passes PreTranslateMessage first (as WM_KEYDOWN with the virtual-key code); TRUE there
// keeps it from the control and from the dialog's keyboard handling (Enter, Esc).
// CreateModeless makes the dialog as a window of its own above the parent, runs OnInitDialog and
// shows it without a modal loop; such a dialog overrides OnOK and OnCancel (which end a modal loop
// only). A modeless dialog hears of its activation and deactivation through OnNcActivate.
#pragma once
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/Control.h"

using INT_PTR = std::intptr_t;

constexpr UINT WM_KEYDOWN = 0x0100;

struct MSG {
  HWND hwnd = nullptr;  // the window the key is for (the focused control)
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  int nQtModifiers = 0;  // the key's Qt::KeyboardModifiers (Shift, Ctrl, Alt) of a WM_KEYDOWN
};

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);

  virtual INT_PTR DoModal();
  // FALSE when the dialog cannot be made.
  BOOL CreateModeless();
  // The dialog became active (TRUE) or lost the activation; the default does nothing.
  virtual BOOL OnNcActivate(BOOL bActive) { (void)bActive; return TRUE; }
  void EndDialog(int nResult);
  UINT GetTemplateId() const { return m_nIDTemplate; }

  // The default loads the controls (UpdateData(FALSE)) and answers TRUE.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  // Data exchange between members and controls; TRUE when it succeeded. The default does nothing.
  virtual BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  void OnClose() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A command of a control (id, notification code); FALSE when not handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* pMsg);

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;
  int m_nModalResult = -1;
  bool m_bEnded = false;
};
