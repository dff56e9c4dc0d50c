// The in-place editor that a text annotation opens over its rectangle, as the model sees it: a
// multi-line edit window made by the widget layer (viewer/model/widgets installs the maker). The
// model only drives it; the window copies its text into the bound string when it is destroyed and,
// with notify set, posts WMU_NOTIFY_TEXTBOX_KILLFOCUS (wParam its handle) to its parent when it
// loses the focus. UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/gdi/DC.h"


class ITextBoxWindow {
 public:
  virtual ~ITextBoxWindow() = default;

  // Makes the window (style | WS_BORDER | ES_MULTILINE) as a child of the parent (null: the main
  // window) over the rectangle in the parent's client coordinates. FALSE when it cannot.
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CCmdTarget* pParent, UINT nID) = 0;
  virtual BOOL IsWindowCreated() const = 0;
  // Copies the text into the bound string, then destroys the window (nothing when none).
  virtual void Destroy() = 0;
  virtual HWND GetHandle() const = 0;
  // Measures "TEST" with the DC's current font and uses that height in device units for its font.
  virtual void SetLogFont(const LOGFONTW& logFont, CDC* pDC) = 0;
  virtual void SetMargins(int iLeft, int iRight) = 0;
  virtual void SetText(const std::wstring& text) = 0;
  virtual std::wstring GetText() const = 0;
  // EM_SETSEL: (0, -1) selects everything.
  virtual void SetSel(int iStart, int iEnd) = 0;
  virtual void SetFocus() = 0;
  virtual DWORD GetStyle() const = 0;
  virtual void ModifyStyle(DWORD dwRemove, DWORD dwAdd) = 0;
  virtual void Invalidate() = 0;
};

// Makes an unopened box bound to the string (which outlives it), posting the focus-loss message
// when notify is set.
using TextBoxMaker = std::function<std::unique_ptr<ITextBoxWindow>(std::wstring* pBound, BOOL bNotify)>;

// The maker the text annotations use (an empty one: the annotations cannot edit).
void SetTextBoxMaker(TextBoxMaker maker);
const TextBoxMaker& GetTextBoxMaker();
