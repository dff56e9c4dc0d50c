// COwnerDrawStatic: a static control whose owner draws it (DrawItem on every paint, into the item
// rectangle), optionally with a horizontal scroll bar along its bottom edge (WS_HSCROLL). The item
// rectangle is the client area above the bar. The bar follows the Windows model: SetScrollInfo
// sets range, page and position; a user action reaches OnHScroll with its SB_ code and the thumb
// position, and the bar does not move until the window sets a new position. A range whose minimum
// equals its maximum leaves nothing to scroll (the bar is disabled); the page reads back as set.
// User-interface thread only.
#pragma once
#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/Wnd.h"

class QScrollBar;

struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0;
  int nMax = 0;
  UINT nPage = 0;
  int nPos = 0;
  int nTrackPos = 0;
};

constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_TRACKPOS = 0x10;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;


constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD SS_NOTIFY = 0x00000100;

class COwnerDrawStatic : public CWnd {
 public:
  COwnerDrawStatic() = default;
  ~COwnerDrawStatic() override;

  DWORD GetStyle() const { return m_dwStyle; }
  // Adds and removes style bits; WS_HSCROLL shows or hides the bar.
  void ModifyStyle(DWORD dwRemove, DWORD dwAdd);

  // Only SB_HORZ has a bar; other bars answer FALSE and change nothing.
  BOOL SetScrollInfo(int nBar, const SCROLLINFO& info, BOOL bRedraw = TRUE);
  BOOL GetScrollInfo(int nBar, SCROLLINFO* pInfo, UINT nMask = SIF_ALL) const;
  int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);

  // The client area without the scroll bar.
  void GetItemRect(RECT* pRect) const;
  // The bar's widget (null without WS_HSCROLL or before Create), for tests and layout.
  QScrollBar* GetScrollBarWidget() const { return m_pBar; }

  virtual void DrawItem(CDC& dc, const RECT& rcItem) = 0;
  virtual void OnHScroll(UINT nSBCode, UINT nPos) {
    (void)nSBCode;
    (void)nPos;
  }

  int OnCreate() override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;

 private:
  void UpdateBar();
  void PlaceBar();
  void OnBarAction(int action);

  DWORD m_dwStyle = 0;
  SCROLLINFO m_si{};
  QScrollBar* m_pBar = nullptr;
};
