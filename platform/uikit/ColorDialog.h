// CXTPColorDialog: the kit's colour dialog (Qt's colour dialog) opened with a new colour and the
// current one; DoModal gives IDOK or IDCANCEL, GetColor the colour chosen (the new colour until
// the user picks another).
#pragma once
#include "platform/ui/widgets/Wnd.h"

constexpr DWORD CPS_XTP_SHOWHEXVALUE = 0x0002;

class CXTPColorDialog {
 public:
  CXTPColorDialog(COLORREF clrNew, COLORREF clrCurrent, DWORD dwFlags = 0, CWnd* pWndParent = nullptr);
  virtual ~CXTPColorDialog() = default;

  virtual int DoModal();
  COLORREF GetColor() const { return m_clrNew; }
  COLORREF GetCurrentColor() const { return m_clrCurrent; }

 private:
  COLORREF m_clrNew;
  COLORREF m_clrCurrent;
  DWORD m_dwFlags;
  CWnd* m_pParent;
};
