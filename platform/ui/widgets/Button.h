// CButton: push buttons, default push buttons, radio buttons, check boxes and group boxes by style.
// A click sends BN_CLICKED to the owner (WM_COMMAND); IDOK and IDCANCEL buttons of a dialog
// therefore reach its OnOK and OnCancel. Radio buttons of style BS_AUTORADIOBUTTON tick themselves
// and clear the other automatic radio buttons of the same owner.
#pragma once
#include <QIcon>

#include "platform/ui/widgets/Control.h"

class QAbstractButton;

constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;

constexpr UINT BN_CLICKED = 0;

constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

class CButton : public CWnd {
 public:
  CButton() = default;
  BOOL Create(const std::wstring& caption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  void SetWindowText(const std::wstring& text) override;
  std::wstring GetWindowText() const override;
  int GetCheck() const;
  void SetCheck(int nCheck);
  void SetIcon(const QIcon& icon);
  // As a click of the user: BN_CLICKED when the button is enabled.
  void Click();
  QAbstractButton* GetButton() const;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  DWORD m_dwStyle = BS_PUSHBUTTON;
  std::wstring m_strCaption;
};

// CStatic: a text label; SS_RIGHT aligns it right.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;

class CStatic : public CWnd {
 public:
  CStatic() = default;
  BOOL Create(const std::wstring& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
  void SetWindowText(const std::wstring& text) override;
  std::wstring GetWindowText() const override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  DWORD m_dwStyle = SS_LEFT;
  std::wstring m_strText;
};
