// Cursors: system cursors by their IDC_ number, or images the program draws, as handles destroyed
// by the caller.
// SetCursor makes a cursor the current one: it is shown over the window that has the mouse capture,
// else over the window whose mouse message is being handled, else over the window under the mouse,
// and GetCursor names it.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

class QImage;
class QWidget;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

constexpr std::uintptr_t IDC_ARROW = 32512;
constexpr std::uintptr_t IDC_WAIT = 32514;
constexpr std::uintptr_t IDC_CROSS = 32515;
constexpr std::uintptr_t IDC_SIZENWSE = 32642;
constexpr std::uintptr_t IDC_SIZENESW = 32643;
constexpr std::uintptr_t IDC_SIZEWE = 32644;
constexpr std::uintptr_t IDC_SIZENS = 32645;
constexpr std::uintptr_t IDC_SIZEALL = 32646;
constexpr std::uintptr_t IDC_HAND = 32649;

// A new handle of a system cursor (the module argument is ignored); null for an unknown number.
HCURSOR LoadCursor(const void* hInstance, std::uintptr_t nIDCursor);
// A new handle of a cursor drawn by the program (an ARGB image and its hot spot), known by the
// resource number given; null for a null image.
HCURSOR CreateImageCursor(const QImage& image, int iHotX, int iHotY, std::uintptr_t nResourceId);
BOOL DestroyCursor(HCURSOR hCursor);
// The system cursor number of a handle; 0 for null.
std::uintptr_t GetCursorId(HCURSOR hCursor);
HCURSOR SetCursor(HCURSOR hCursor);  // the previous cursor
HCURSOR GetCursor();

// The wait cursor while it lives; the cursor shown before comes back when it goes.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR m_hWait;
  HCURSOR m_hPrevious;
};

namespace plat::ui {
// While it lives, the widget's mouse message is being handled: SetCursor shows the cursor over it.
class CMouseMessageScope {
 public:
  explicit CMouseMessageScope(QWidget* pWidget);
  ~CMouseMessageScope();
  CMouseMessageScope(const CMouseMessageScope&) = delete;
  CMouseMessageScope& operator=(const CMouseMessageScope&) = delete;

 private:
  QWidget* m_pPrevious;
};
}  // namespace plat::ui
