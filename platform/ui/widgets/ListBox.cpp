/*
 * Keeps a list box's items in m_items and works on them mostly through window messages: many
 * public methods only pack their arguments into SendMessage, and DefWindowProc does the work and
 * answers LB_ERR for a bad index. Measuring, comparing, deleting and owner drawing go out as item
 * structures through OnReflectedItem, which hands each to the matching item method. Mouse and key
 * handlers change the selection directly and then notify the parent when LBS_NOTIFY is set;
 * selection changes made by message send no notification. m_nTop, the first row shown, and
 * m_nCaret, the caret item or -1, are indexes into m_items and must follow its changes.
 */
#include "platform/ui/widgets/ListBox.h"

#include <QWidget>
#include <algorithm>

namespace {

// Fixed colours, not the desktop's. OnEraseBkgnd and DrawItem share kWindow, so unselected rows
// blend into the empty area below them.
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kWindowText = RGB(0, 0, 0);
constexpr COLORREF kHighlight = RGB(0, 120, 215);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kGrayText = RGB(109, 109, 109);

}  // namespace

// The style is stored before the base class creates the window, because the WM_CREATE handling
// reads it to decide whether to ask for an item height.
BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  if (!CWnd::Create(pParentWnd, rect, nID)) return FALSE;
  GetWidget()->setFocusPolicy(Qt::StrongFocus);
  return TRUE;
}

// Runs the WM_CREATE handling, so that a fixed owner-drawn list has its row height before the
// first item copies it.
int CListBox::OnCreate() {
  WindowProc(WM_CREATE, 0, 0);
  return 0;
}

// The message decides what pStruct is cast to, so the two must match. Only WM_COMPAREITEM passes
// on a result of its own, the sort order; the other item messages answer TRUE.
LRESULT CListBox::OnReflectedItem(UINT message, void* pStruct) {
  switch (message) {
    case WM_DRAWITEM: DrawItem(static_cast<DRAWITEMSTRUCT*>(pStruct)); return TRUE;
    case WM_MEASUREITEM: MeasureItem(static_cast<MEASUREITEMSTRUCT*>(pStruct)); return TRUE;
    case WM_DELETEITEM: DeleteItem(static_cast<DELETEITEMSTRUCT*>(pStruct)); return TRUE;
    case WM_COMPAREITEM: return CompareItem(static_cast<COMPAREITEMSTRUCT*>(pStruct));
    default: return 0;
  }
}

LRESULT CListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(message, wParam, lParam);
}

// Answers the index where the item landed. A negative index or one equal to the count appends; a
// larger one is refused with LB_ERR before anything changes.
int CListBox::InsertItem(int nIndex, LPARAM lParam) {
  Item item;
  // lParam is text for a list that keeps strings (null counts as empty text) and otherwise the
  // item's data value itself.
  if (KeepsStrings()) {
    item.text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
  } else {
    item.data = static_cast<std::uintptr_t>(lParam);
  }
  const int count = static_cast<int>(m_items.size());
  int at = nIndex < 0 || nIndex > count ? count : nIndex;
  if (nIndex > count) return static_cast<int>(LB_ERR);
  if (m_dwStyle & LBS_SORT) {
    at = 0;
    // Linear scan for the first item that sorts after the new one. Only a negative order stops it,
    // so equal items keep their order of insertion: "c" put into "a", "c", "d" passes index 0 and
    // 1 and lands at 2.
    while (at < count) {
      int order;
      if (KeepsStrings()) {
        order = item.text.compare(m_items[static_cast<std::size_t>(at)].text);
      } else {
        COMPAREITEMSTRUCT cmp;
        cmp.CtlID = GetDlgCtrlID();
        cmp.hwndItem = GetSafeHwnd();
        // The new item has no index yet, so only its data identifies it to the comparison.
        cmp.itemID1 = static_cast<UINT>(-1);
        cmp.itemData1 = item.data;
        cmp.itemID2 = static_cast<UINT>(at);
        cmp.itemData2 = m_items[static_cast<std::size_t>(at)].data;
        order = static_cast<int>(OnReflectedItem(WM_COMPAREITEM, &cmp));
      }
      if (order < 0) break;
      ++at;
    }
  }
  item.height = m_nItemHeight;
  m_items.insert(m_items.begin() + at, item);
  // The item is already in the list when it is measured, so the handler can look it up by itemID.
  // The height is preset to the list's default, which stays if the handler leaves it alone.
  if (m_dwStyle & LBS_OWNERDRAWVARIABLE) {
    MEASUREITEMSTRUCT mis;
    mis.CtlID = GetDlgCtrlID();
    mis.itemID = static_cast<UINT>(at);
    mis.itemHeight = static_cast<UINT>(m_nItemHeight);
    mis.itemData = item.data;
    OnReflectedItem(WM_MEASUREITEM, &mis);
    m_items[static_cast<std::size_t>(at)].height = static_cast<int>(mis.itemHeight);
  }
  // The caret stays on its item: with the caret on 2, an insertion at 1 moves it to 3. A caret of
  // -1 is below every position and stays.
  if (m_nCaret >= at) ++m_nCaret;
  Invalidate();
  return at;
}

// An index that matches no item, such as -1, clears the whole selection. The caret takes the same
// value.
void CListBox::SelectOnly(int nIndex) {
  for (std::size_t i = 0; i < m_items.size(); ++i) m_items[i].selected = static_cast<int>(i) == nIndex;
  m_nCaret = nIndex;
  Invalidate();
}

LRESULT CListBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const int count = static_cast<int>(m_items.size());
  // Goes through a signed type of pointer width so that a -1 packed into the unsigned wParam comes
  // out as -1 again.
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  const bool valid = index >= 0 && index < count;
  switch (message) {
    case WM_CREATE:
    case WM_SETFONT:
      // Only a fixed-height list asks here; a variable one measures each item as it is inserted.
      // An answer of 0 keeps the height used so far.
      if (m_dwStyle & LBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT mis;
        mis.CtlID = GetDlgCtrlID();
        mis.itemHeight = static_cast<UINT>(m_nItemHeight);
        OnReflectedItem(WM_MEASUREITEM, &mis);
        if (mis.itemHeight > 0) m_nItemHeight = static_cast<int>(mis.itemHeight);
      }
      return 0;
    case LB_ADDSTRING: return InsertItem(-1, lParam);
    case LB_INSERTSTRING: return InsertItem(index, lParam);
    case LB_DELETESTRING: {
      if (!valid) return LB_ERR;
      // The delete notice goes out before the erase, while the index and the item's data still
      // hold.
      if (IsOwnerDraw()) {
        DELETEITEMSTRUCT dis;
        dis.CtlID = GetDlgCtrlID();
        dis.itemID = static_cast<UINT>(index);
        dis.hwndItem = GetSafeHwnd();
        dis.itemData = m_items[static_cast<std::size_t>(index)].data;
        OnReflectedItem(WM_DELETEITEM, &dis);
      }
      m_items.erase(m_items.begin() + index);
      // The caret is dropped with its own item and moves up one when an earlier item goes.
      if (m_nCaret == index) m_nCaret = -1;
      else if (m_nCaret > index) --m_nCaret;
      // Keeps the top row on an existing item, or 0 for an empty list. With five items and top 4,
      // deleting one leaves four and top 3. The size is read afresh because count dates from
      // before the erase.
      m_nTop = std::clamp(m_nTop, 0, std::max(0, static_cast<int>(m_items.size()) - 1));
      Invalidate();
      return static_cast<LRESULT>(m_items.size());
    }
    // Deletes one by one, so an owner-drawn list gets a delete notice for each item. Going from
    // the end means no remaining item has to shift.
    case LB_RESETCONTENT:
      while (!m_items.empty()) DefWindowProc(LB_DELETESTRING, m_items.size() - 1, 0);
      m_nTop = 0;
      return 0;
    case LB_GETCOUNT: return count;
    // With several items selected this answers the lowest index.
    case LB_GETCURSEL:
      for (int i = 0; i < count; ++i)
        if (m_items[static_cast<std::size_t>(i)].selected) return i;
      return LB_ERR;
    // An index out of range, -1 included, clears the selection and still answers LB_ERR.
    case LB_SETCURSEL:
      SelectOnly(valid ? index : -1);
      return valid ? index : LB_ERR;
    case LB_GETSEL: return valid ? (m_items[static_cast<std::size_t>(index)].selected ? 1 : 0) : LB_ERR;
    // The arguments are the other way round here: wParam is the new state and lParam the index,
    // with -1 for all items.
    case LB_SETSEL: {
      const int at = static_cast<int>(lParam);
      if (at == -1) {
        for (auto& item : m_items) item.selected = wParam != 0;
      } else if (at >= 0 && at < count) {
        // Selecting in a single-selection list must clear the other items. Clearing one item, or a
        // change in a multiple-selection list, touches that item alone.
        if (!(m_dwStyle & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) && wParam) {
          SelectOnly(at);
        } else {
          m_items[static_cast<std::size_t>(at)].selected = wParam != 0;
        }
      } else {
        return LB_ERR;
      }
      Invalidate();
      return 0;
    }
    case LB_GETSELCOUNT:
      return std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return i.selected; });
    // lParam points to a std::wstring, not to a character buffer as in Win32. It may be null when
    // only the length is wanted.
    case LB_GETTEXT:
      if (!valid) return LB_ERR;
      if (lParam) {
        auto* pText = reinterpret_cast<std::wstring*>(lParam);
        *pText = KeepsStrings() ? m_items[static_cast<std::size_t>(index)].text : std::wstring();
      }
      return static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].text.size());
    case LB_GETTEXTLEN:
      return valid ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return valid ? static_cast<LRESULT>(m_items[static_cast<std::size_t>(index)].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid) return LB_ERR;
      m_items[static_cast<std::size_t>(index)].data = static_cast<std::uintptr_t>(lParam);
      return 0;
    case LB_GETTOPINDEX: return m_nTop;
    case LB_SETTOPINDEX:
      if (count > 0 && !valid) return LB_ERR;
      m_nTop = std::max(0, index);
      Invalidate();
      return 0;
    // Rows stack from the top row at y = 0, and rows above it get negative positions. With all
    // heights 20 and top 2, item 4 spans 40 to 60 and item 0 spans -40 to -20. Index 0 of an empty
    // list is accepted and gets a row of the default height.
    case LB_GETITEMRECT: {
      if (!valid && !(count == 0 && index == 0)) return LB_ERR;
      RECT client;
      GetClientRect(&client);
      int y = 0;
      if (index >= m_nTop)
        for (int i = m_nTop; i < index; ++i) y += m_items[static_cast<std::size_t>(i)].height;
      else
        for (int i = index; i < m_nTop; ++i) y -= m_items[static_cast<std::size_t>(i)].height;
      const int h = valid ? m_items[static_cast<std::size_t>(index)].height : m_nItemHeight;
      *reinterpret_cast<RECT*>(lParam) = RECT{0, y, client.right, y + h};
      return 0;
    }
    case LB_GETITEMHEIGHT:
      if (m_dwStyle & LBS_OWNERDRAWVARIABLE) return valid ? m_items[static_cast<std::size_t>(index)].height : LB_ERR;
      return m_nItemHeight;
    // Takes the low 16 bits of lParam and accepts 1 to 255. A variable-height list changes the one
    // item; otherwise the index is ignored and the height goes to every item and to later ones.
    case LB_SETITEMHEIGHT: {
      const int h = static_cast<int>(lParam & 0xFFFF);
      if (h <= 0 || h > 255) return LB_ERR;
      if (m_dwStyle & LBS_OWNERDRAWVARIABLE) {
        if (!valid) return LB_ERR;
        m_items[static_cast<std::size_t>(index)].height = h;
      } else {
        m_nItemHeight = h;
        for (auto& item : m_items) item.height = h;
      }
      Invalidate();
      return 0;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      if (count == 0) return LB_ERR;
      const std::wstring wanted = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
      // Both sides are lowered one character at a time, so searching ignores case, while the
      // sorted insertion of strings does not.
      auto fold = [](std::wstring s) {
        for (auto& c : s) c = static_cast<wchar_t>(QChar::toLower(static_cast<char32_t>(c)));
        return s;
      };
      const std::wstring key = fold(wanted);
      const int start = index < -1 || index >= count ? -1 : index;
      // Starts after the given index and wraps, so that item is tried last: with three items and
      // start 1 the order is 2, 0, 1. A start of -1 or out of range gives 0, 1, 2.
      for (int k = 1; k <= count; ++k) {
        const int i = (start + k) % count;
        const Item& item = m_items[static_cast<std::size_t>(i)];
        bool hit;
        if (!KeepsStrings()) {
          hit = item.data == static_cast<std::uintptr_t>(lParam);
        } else {
          const std::wstring text = fold(item.text);
          // A prefix search with empty text hits the first item tried; an exact one hits only an
          // empty item.
          hit = message == LB_FINDSTRINGEXACT ? text == key : text.compare(0, key.size(), key) == 0;
        }
        if (hit) {
          if (message == LB_SELECTSTRING) SelectOnly(i);
          return i;
        }
      }
      return LB_ERR;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
  }
}

int CListBox::AddString(const wchar_t* text) {
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::InsertString(int nIndex, const wchar_t* text) {
  return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex, 0)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
// SendMessage is not const, hence the cast here and in the other const methods; the handling of
// their messages in DefWindowProc leaves the list unchanged.
int CListBox::GetCount() const { return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCOUNT, 0, 0)); }
int CListBox::GetCurSel() const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCURSEL, 0, 0));
}
int CListBox::SetCurSel(int nSelect) {
  return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}
int CListBox::GetSel(int nIndex) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETSEL, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::SetSel(int nIndex, BOOL bSelect) {
  return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(bSelect), nIndex));
}
// On a bad index the result is LB_ERR and text keeps its old content.
int CListBox::GetText(int nIndex, std::wstring& text) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTEXT, static_cast<WPARAM>(nIndex),
                                                                   reinterpret_cast<LPARAM>(&text)));
}
int CListBox::GetTextLen(int nIndex) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}
// A bad index comes back as LB_ERR turned unsigned, which looks the same as an item holding that
// value.
std::uintptr_t CListBox::GetItemData(int nIndex) const {
  return static_cast<std::uintptr_t>(
      const_cast<CListBox*>(this)->SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::SetItemData(int nIndex, std::uintptr_t data) {
  return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(data)));
}
int CListBox::GetTopIndex() const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTOPINDEX, 0, 0));
}
int CListBox::SetTopIndex(int nIndex) {
  return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::GetItemRect(int nIndex, RECT* pRect) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(nIndex),
                                                                   reinterpret_cast<LPARAM>(pRect)));
}
int CListBox::GetItemHeight(int nIndex) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex), 0));
}
int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight) {
  return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), cyItemHeight));
}
int CListBox::FindString(int nStartAfter, const wchar_t* text) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter),
                                                                   reinterpret_cast<LPARAM>(text)));
}
int CListBox::FindStringExact(int nStartAfter, const wchar_t* text) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(
      LB_FINDSTRINGEXACT, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(text)));
}
int CListBox::SelectString(int nStartAfter, const wchar_t* text) {
  return static_cast<int>(
      SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter), reinterpret_cast<LPARAM>(text)));
}

// Tests the rows from the top one down. When none is hit it still answers an index, the last
// item's or 0 for an empty list, so callers must look at bOutside first.
UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
  const int count = GetCount();
  for (int i = GetTopIndex(); i < count; ++i) {
    CRect rc;
    GetItemRect(i, &rc);
    if (rc.PtInRect(pt)) {
      bOutside = FALSE;
      return static_cast<UINT>(i);
    }
  }
  bOutside = TRUE;
  return count > 0 ? static_cast<UINT>(count - 1) : 0;
}

// The index is ignored: the whole list is repainted.
void CListBox::InvalidateItemRect(int) { Invalidate(); }

// Changes the text in place: position, selection, data and height stay, and a sorted list is not
// sorted again.
BOOL CListBox::ReplaceItemText(int nIndex, const std::wstring& text) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_items.size())) return FALSE;
  m_items[static_cast<std::size_t>(nIndex)].text = text;
  Invalidate();
  return TRUE;
}

// Data, height and selection travel with the text, and the caret follows its item to the new
// place.
BOOL CListBox::SwapItems(int nFirst, int nSecond) {
  const int count = static_cast<int>(m_items.size());
  if (nFirst < 0 || nSecond < 0 || nFirst >= count || nSecond >= count) return FALSE;
  std::swap(m_items[static_cast<std::size_t>(nFirst)], m_items[static_cast<std::size_t>(nSecond)]);
  if (m_nCaret == nFirst) m_nCaret = nSecond;
  else if (m_nCaret == nSecond) m_nCaret = nFirst;
  Invalidate();
  return TRUE;
}

// Fills the whole client area, since OnPaint draws rows only. TRUE reports the background as done.
BOOL CListBox::OnEraseBkgnd(CDC* pDC) {
  RECT r;
  GetClientRect(&r);
  pDC->FillSolidRect(r, kWindow);
  return TRUE;
}

void CListBox::OnPaint() {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  const bool enabled = IsWindowEnabled();
  const bool focused = GetFocus() == this;
  for (int i = m_nTop; i < static_cast<int>(m_items.size()); ++i) {
    RECT rc;
    GetItemRect(i, &rc);
    // A row cut off by the lower edge is still drawn; the first one starting at or below it ends
    // the loop.
    if (rc.top >= client.bottom) break;
    DRAWITEMSTRUCT dis;
    dis.CtlID = GetDlgCtrlID();
    dis.itemID = static_cast<UINT>(i);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (m_items[static_cast<std::size_t>(i)].selected ? ODS_SELECTED : 0) | (enabled ? 0 : ODS_DISABLED) |
                    (focused && m_nCaret == i ? ODS_FOCUS : 0);
    dis.hwndItem = GetSafeHwnd();
    dis.pDC = &dc;
    dis.rcItem = rc;
    dis.itemData = m_items[static_cast<std::size_t>(i)].data;
    if (IsOwnerDraw())
      OnReflectedItem(WM_DRAWITEM, &dis);
    else
      DrawItem(&dis);
  }
}

// Default look of a row. The itemID is unsigned, so the one check also turns away a -1.
void CListBox::DrawItem(DRAWITEMSTRUCT* pDis) {
  if (pDis->itemID >= m_items.size()) return;
  // Disabled wins over selected: such a row gets the plain background and grey text.
  const bool selected = (pDis->itemState & ODS_SELECTED) && !(pDis->itemState & ODS_DISABLED);
  pDis->pDC->FillSolidRect(pDis->rcItem, selected ? kHighlight : kWindow);
  pDis->pDC->SetTextColor(pDis->itemState & ODS_DISABLED ? kGrayText : selected ? kHighlightText : kWindowText);
  pDis->pDC->SetBkMode(TRANSPARENT);
  RECT rc = pDis->rcItem;
  rc.left += 2;
  pDis->pDC->DrawText(m_items[pDis->itemID].text, rc, DT_SINGLELINE | DT_VCENTER);
}

// Leaves the structure alone, so the height preset by the caller stands.
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}
// Calls all items equal, so a sorted list that relies on it keeps the order of insertion.
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }

// A click beside the items takes the focus but leaves the selection as it was.
void CListBox::DefaultClick(CPoint point) {
  SetFocus();
  BOOL outside = FALSE;
  const UINT item = ItemFromPoint(point, outside);
  if (outside || GetCount() == 0) return;
  const int before = GetCurSel();
  if (m_dwStyle & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) {
    m_items[item].selected = !m_items[item].selected;
    m_nCaret = static_cast<int>(item);
    Invalidate();
  } else {
    SelectOnly(static_cast<int>(item));
  }
  // A single-selection list notifies only on a change: with item 2 selected, a click on 2 is
  // silent and one on 3 is reported. With LBS_MULTIPLESEL each click on an item toggles it, so
  // each is reported.
  if ((m_dwStyle & LBS_NOTIFY) && (before != static_cast<int>(item) || (m_dwStyle & LBS_MULTIPLESEL)))
    NotifyParent(this, LBN_SELCHANGE);
}

void CListBox::OnLButtonDown(UINT, CPoint point) {
  if (IsWindowEnabled()) DefaultClick(point);
}

// Only notifies, and only over an item; the selection is left alone.
void CListBox::OnLButtonDblClk(UINT, CPoint point) {
  BOOL outside = FALSE;
  ItemFromPoint(point, outside);
  if (!outside && (m_dwStyle & LBS_NOTIFY)) NotifyParent(this, LBN_DBLCLK);
}

void CListBox::OnKeyDown(UINT nChar, UINT, UINT) {
  if (nChar != VK_UP && nChar != VK_DOWN) return;
  const int count = GetCount();
  if (count == 0) return;
  const int current = GetCurSel();
  // With nothing selected current is -1, and either key leads to item 0: down gives 0, up gives -2
  // and is clamped. At either end the clamp gives current back, so nothing changes and the parent
  // is not told.
  const int next = std::clamp(current + (nChar == VK_DOWN ? 1 : -1), 0, count - 1);
  if (next == current) return;
  // Selects before notifying, so a parent that asks for the selection in response gets the new
  // item.
  SelectOnly(next);
  if (m_dwStyle & LBS_NOTIFY) NotifyParent(this, LBN_SELCHANGE);
}
