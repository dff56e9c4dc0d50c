// CListBox: a list box drawn by the layer (its own backing image), with the list box messages of
// Windows handled in WindowProc, so that a subclass changes a message by overriding WindowProc and
// handing the rest on. The member functions send those messages.
// - Items hold a text (LBS_HASSTRINGS, or any list that is not owner-drawn) and an item value;
//   in an owner-drawn list without LBS_HASSTRINGS the value given to LB_ADDSTRING is the item value.
// - Owner-drawn lists (LBS_OWNERDRAWFIXED / VARIABLE) draw each item through DrawItem; the item
//   height comes from MeasureItem when the window is made (fixed) or per item (variable). Deleting
//   an item of an owner-drawn list calls DeleteItem. These calls go through OnReflectedItem, which a
//   subclass overrides to prepare them (the reflected WM_DRAWITEM and kin of Windows).
// - A click selects the item under it (LBN_SELCHANGE to the owner with LBS_NOTIFY); a double
//   click sends LBN_DBLCLK. Up and down keys move the selection.
// Strings cross the messages as const wchar_t* (LB_ADDSTRING and kin) and as std::wstring*
// (LB_GETTEXT). User-interface thread only.
#pragma once
#include <vector>

#include "platform/ui/widgets/Control.h"

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_COMPAREITEM = 0x0039;

constexpr LRESULT LB_ERR = -1;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;

constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODA_SELECT = 0x2;
constexpr UINT ODA_FOCUS = 0x4;
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_DISABLED = 0x4;
constexpr UINT ODS_FOCUS = 0x10;

struct DRAWITEMSTRUCT {
  UINT CtlType = ODT_LISTBOX;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemAction = ODA_DRAWENTIRE;
  UINT itemState = 0;
  HWND hwndItem = nullptr;
  CDC* pDC = nullptr;
  RECT rcItem{};
  std::uintptr_t itemData = 0;
};
struct MEASUREITEMSTRUCT {
  UINT CtlType = ODT_LISTBOX;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  UINT itemHeight = 0;
  std::uintptr_t itemData = 0;
};
struct DELETEITEMSTRUCT {
  UINT CtlType = ODT_LISTBOX;
  UINT CtlID = 0;
  UINT itemID = 0;
  HWND hwndItem = nullptr;
  std::uintptr_t itemData = 0;
};
struct COMPAREITEMSTRUCT {
  UINT CtlType = ODT_LISTBOX;
  UINT CtlID = 0;
  HWND hwndItem = nullptr;
  UINT itemID1 = 0;
  std::uintptr_t itemData1 = 0;
  UINT itemID2 = 0;
  std::uintptr_t itemData2 = 0;
};

class CListBox : public CWnd {
 public:
  CListBox() = default;
  virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  DWORD GetStyle() const { return m_dwStyle; }

  int AddString(const wchar_t* text);
  int InsertString(int nIndex, const wchar_t* text);
  int DeleteString(UINT nIndex);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int nSelect);
  int GetSel(int nIndex) const;
  int SetSel(int nIndex, BOOL bSelect = TRUE);
  int GetText(int nIndex, std::wstring& text) const;
  int GetTextLen(int nIndex) const;
  std::uintptr_t GetItemData(int nIndex) const;
  int SetItemData(int nIndex, std::uintptr_t data);
  int GetTopIndex() const;
  int SetTopIndex(int nIndex);
  int GetItemRect(int nIndex, RECT* pRect) const;
  int GetItemHeight(int nIndex) const;
  int SetItemHeight(int nIndex, UINT cyItemHeight);
  int FindString(int nStartAfter, const wchar_t* text) const;
  int FindStringExact(int nStartAfter, const wchar_t* text) const;
  int SelectString(int nStartAfter, const wchar_t* text);
  // The item under a client point; bOutside TRUE when the point is below the last item.
  UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The owner-draw calls; the defaults draw the text, keep the height, and do nothing.
  virtual void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct);
  virtual void MeasureItem(MEASUREITEMSTRUCT* pMeasureItemStruct);
  virtual void DeleteItem(DELETEITEMSTRUCT* pDeleteItemStruct);
  virtual int CompareItem(COMPAREITEMSTRUCT* pCompareItemStruct);

  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

 protected:
  int OnCreate() override;
  // Hands one owner-draw message (WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM) to
  // its call; the compare result comes back.
  virtual LRESULT OnReflectedItem(UINT message, void* pStruct);
  // The default list box procedure for one message.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  bool IsOwnerDraw() const { return (m_dwStyle & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  bool KeepsStrings() const { return !IsOwnerDraw() || (m_dwStyle & LBS_HASSTRINGS); }
  // Repaints one item (or the whole list for -1).
  void InvalidateItemRect(int nIndex);
  // The click handling of the list box (selection and LBN_SELCHANGE).
  void DefaultClick(CPoint point);
  // Changes an item's text in place, and exchanges two items whole (text, value, height and
  // selection), for lists that edit and order their items; FALSE for a bad index.
  BOOL ReplaceItemText(int nIndex, const std::wstring& text);
  BOOL SwapItems(int nFirst, int nSecond);
  DWORD m_dwStyle = LBS_NOTIFY;

 private:
  struct Item {
    std::wstring text;
    std::uintptr_t data = 0;
    int height = 0;
    bool selected = false;
  };
  int InsertItem(int nIndex, LPARAM lParam);
  void SelectOnly(int nIndex);
  std::vector<Item> m_items;
  int m_nTop = 0;
  int m_nItemHeight = 16;
  int m_nCaret = -1;
};
