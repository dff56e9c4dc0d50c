/*
 * Extends an edit list box with a check mark and two colour swatches per row. The extra state
 * lives in a heap record whose pointer occupies the item data of the underlying list, while the
 * caller's own item data moves into the record as m_dwUserData. WindowProc and the Prepare methods
 * translate between the two, so callers and the item handlers see their own value. Records are
 * freed in PrepareDeleteItem, which makes emptying the list part of its teardown. Painting and
 * mouse handling work out the same columns separately, so their offsets must be changed together.
 */
#include "viewer/panels/controls/CheckEditListBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "platform/ui/core/MessageBox.h"
#include "platform/uikit/ColorDialog.h"

namespace {

constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kWindowText = RGB(0, 0, 0);
constexpr COLORREF kHighlight = RGB(0, 120, 215);
constexpr COLORREF kHighlightText = RGB(255, 255, 255);
constexpr COLORREF kDisabledText = RGB(128, 128, 128);
constexpr int kEdgeHeight = 2;  // SM_CYEDGE

// The kit's check-list strip: three 12 x 12 glyphs (unchecked, checked, indeterminate).
QImage CheckListBitmap(bool b3D) {
  QImage strip(36, 12, QImage::Format_RGB32);
  strip.fill(QColor(255, 255, 255));
  QPainter p(&strip);
  for (int i = 0; i < 3; ++i) {
    const int x = i * 12;
    if (b3D) {
      p.fillRect(x, 0, 12, 1, QColor(128, 128, 128));
      p.fillRect(x, 0, 1, 12, QColor(128, 128, 128));
      p.fillRect(x, 11, 12, 1, QColor(240, 240, 240));
      p.fillRect(x + 11, 0, 1, 12, QColor(240, 240, 240));
      p.fillRect(x + 1, 1, 10, 1, QColor(64, 64, 64));
      p.fillRect(x + 1, 1, 1, 10, QColor(64, 64, 64));
    } else {
      p.setPen(QColor(28, 28, 28));
      // A one-pixel pen makes drawRect cover one pixel more than its size, so 11 fills the
      // 12-pixel cell.
      p.drawRect(x, 0, 11, 11);
    }
  }
  p.setPen(QPen(QColor(0, 0, 0), 1));
  for (int k = 0; k < 3; ++k) {  // the tick of glyph 1: down from (15,5) to (17,7), up to (21,3)
    p.drawLine(15, 5 + k, 17, 7 + k);
    p.drawLine(17, 7 + k, 21, 3 + k);
  }
  // The third glyph's cell starts at x 24, so a 6 x 6 square at (27, 3) leaves 3 pixels on each
  // side.
  p.fillRect(27, 3, 6, 6, QColor(128, 128, 128));
  return strip;
}

}  // namespace

CCheckEditListBox::CCheckListState::CCheckListState(BOOL b3D) : m_bitmap(CheckListBitmap(b3D != FALSE)) {
  // The strip holds three glyphs side by side, so 36 x 12 gives a check size of 12 x 12; the
  // column widths below follow from it.
  m_sizeCheck = CSize(m_bitmap.width() / 3, m_bitmap.height());
}

CCheckEditListBox::CCheckEditListBox(BOOL b3D) : m_checkState(b3D) {}

CCheckEditListBox::~CCheckEditListBox() {
  // The records go with their items.
  if (GetWidget()) ResetContent();
}

void CCheckEditListBox::OnDestroy() {
  // The items must go while the list still exists, so that each deletion can reach
  // PrepareDeleteItem and free its record.
  ResetContent();
  CXTPEditListBox::OnDestroy();
}

BOOL CCheckEditListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // One of the two owner-draw styles is needed for the draw and measure messages; fixed height is
  // the default when variable was not asked for.
  if (!(dwStyle & LBS_OWNERDRAWVARIABLE)) dwStyle |= LBS_OWNERDRAWFIXED;
  return CXTPEditListBox::Create(dwStyle, rect, pParentWnd, nID);
}

void CCheckEditListBox::Initialize(BOOL bAutoFont) {
  CXTPEditListBox::Initialize(bAutoFont);
  // No visual-styles theme on this platform: checks come from the bitmap.
}

CCheckEditListBox::CCheckItemData* CCheckEditListBox::Record(int nIndex) {
  // DefWindowProc goes round this class's own LB_GETITEMDATA handling, which would return the user
  // value instead of the record pointer. A raw 0 means the item has no record yet, as with rows of
  // a string list that nobody has set anything on.
  const LRESULT raw = DefWindowProc(LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0);
  if (raw == LB_ERR || raw == 0) return nullptr;
  return reinterpret_cast<CCheckItemData*>(raw);
}

// Creates the record at the first write, so the getters can answer with defaults without
// allocating. Null means a bad index or a refused store; in the latter case the list did not take
// the pointer, so it is deleted here.
CCheckEditListBox::CCheckItemData* CCheckEditListBox::EnsureRecord(int nIndex) {
  if (nIndex < 0 || nIndex >= GetCount()) return nullptr;
  if (CCheckItemData* pRecord = Record(nIndex)) return pRecord;
  auto* pRecord = new CCheckItemData;
  if (DefWindowProc(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(pRecord)) == LB_ERR) {
    delete pRecord;
    return nullptr;
  }
  return pRecord;
}

int CCheckEditListBox::GetCheck(int nIndex) {
  CCheckItemData* p = Record(nIndex);
  return p ? p->m_nCheck : 0;
}

void CCheckEditListBox::SetCheck(int nIndex, int nCheck) {
  if (CCheckItemData* p = EnsureRecord(nIndex)) {
    // The value is stored as given; painting limits it to the three glyphs.
    p->m_nCheck = nCheck;
    InvalidateCheck(nIndex);
  }
}

COLORREF CCheckEditListBox::GetFirstColor(int nIndex) {
  CCheckItemData* p = Record(nIndex);
  return p ? p->m_crFirst : 0;
}

void CCheckEditListBox::SetFirstColor(int nIndex, COLORREF cr) {
  if (CCheckItemData* p = EnsureRecord(nIndex)) {
    p->m_crFirst = cr;
    InvalidateFirstColor(nIndex);
  }
}

COLORREF CCheckEditListBox::GetSecondColor(int nIndex) {
  CCheckItemData* p = Record(nIndex);
  return p ? p->m_crSecond : 0;
}

void CCheckEditListBox::SetSecondColor(int nIndex, COLORREF cr) {
  if (CCheckItemData* p = EnsureRecord(nIndex)) {
    p->m_crSecond = cr;
    InvalidateSecondColor(nIndex);
  }
}

BOOL CCheckEditListBox::IsEnabled(int nIndex) {
  CCheckItemData* p = Record(nIndex);
  // A row without a record counts as enabled, in line with the test in SetCheckOfSelection.
  return p ? p->m_bEnabled : TRUE;
}

void CCheckEditListBox::Enable(int nIndex, BOOL bEnabled) {
  if (CCheckItemData* p = EnsureRecord(nIndex)) {
    p->m_bEnabled = bEnabled;
    InvalidateItem(nIndex);
  }
}

// PrepareDrawItem places the swatches to the right of the rectangle returned here, but the mouse
// code uses the glyph width alone, so moving the box here does not move the clickable area.
RECT CCheckEditListBox::GetCheckPosition(RECT, RECT rcCheckBox) { return rcCheckBox; }

int CCheckEditListBox::GetTextHeight() {
  return GetWidget() ? QFontMetrics(GetWidget()->font()).height() : 0;
}

int CCheckEditListBox::PrepareCompareItem(COMPAREITEMSTRUCT* pCis) {
  COMPAREITEMSTRUCT cis = *pCis;
  // The comparison gets a copy holding the user values, since CompareItem knows nothing of the
  // records.
  if (auto* p = reinterpret_cast<CCheckItemData*>(cis.itemData1)) cis.itemData1 = p->m_dwUserData;
  if (auto* p = reinterpret_cast<CCheckItemData*>(cis.itemData2)) cis.itemData2 = p->m_dwUserData;
  return CompareItem(&cis);
}

int CCheckEditListBox::GetMinimumItemHeight() {
  // With the 12-pixel glyph the minimum is 13. A fixed-height string list also has to fit its
  // font, so a text height of 16 raises it to 16.
  const int glyph = m_checkState.m_sizeCheck.cy + 1;
  if ((m_dwStyle & LBS_OWNERDRAWFIXED) && (m_dwStyle & LBS_HASSTRINGS)) {
    m_nTextHeight = GetTextHeight();
    return std::max(glyph, m_nTextHeight);
  }
  return glyph;
}

int CCheckEditListBox::HitTestCheck(CPoint point, BOOL& bInCheck) {
  bInCheck = FALSE;
  const int count = GetCount();
  const int top = GetTopIndex();
  const int h = GetItemHeight(0);
  // Rows of equal height allow a plain division: with top index 3, height 16 and y 40 the row is 3
  // + 2 = 5. Rows of variable height have to be tested one by one below.
  if (!(m_dwStyle & LBS_OWNERDRAWVARIABLE) && h > 0) {
    if (point.y < 0 || point.y >= (count - top) * h) return -1;
    bInCheck = point.x < m_checkState.m_sizeCheck.cx + 2;
    return top + point.y / h;
  }
  for (int i = top; i < count; ++i) {
    CRect rc;
    GetItemRect(i, &rc);
    if (rc.PtInRect(point)) {
      bInCheck = point.x < rc.left + m_checkState.m_sizeCheck.cx + 2;
      return i;
    }
  }
  return -1;
}

void CCheckEditListBox::PrepareDrawItem(DRAWITEMSTRUCT* pDis) {
  // An empty list may send itemID -1, which would lead to no row.
  if (static_cast<int>(pDis->itemID) < 0 || static_cast<int>(pDis->itemID) >= GetCount()) return;
  if (!(pDis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  auto* pRecord = reinterpret_cast<CCheckItemData*>(pDis->itemData);
  // A disabled window greys its rows whatever their own flag says, and disabled rows are not
  // painted as selected.
  const bool disabled = (pRecord && !pRecord->m_bEnabled) || !IsWindowEnabled();
  const bool selected = (pDis->itemState & ODS_SELECTED) && !disabled;
  CDC* pDC = pDis->pDC;
  const CRect item(pDis->rcItem);
  const CSize glyph = m_checkState.m_sizeCheck;
  const int column = glyph.cx + 2;
  pDC->FillSolidRect(item, kWindow);
  pDC->FillSolidRect(RECT{item.left, item.top, item.left + column, item.bottom}, selected ? kHighlight : kWindow);
  // Centres the glyph: a row 20 high puts it 4 pixels down. The max keeps it at the top edge when
  // the row is lower than the glyph.
  const int top = item.top + std::max(0, (item.Height() - static_cast<int>(glyph.cy)) / 2);
  const CRect check(GetCheckPosition(item, RECT{item.left + 1, top, item.left + 1 + glyph.cx, top + glyph.cy}));
  // For a row at left 0 with swatches 10 wide, the check spans 1 to 13, the swatches 15 to 25 and
  // 27 to 37, and the text area starts at 38.
  const int first = check.right + 2;
  const int second = first + m_nSwatchWidth + 2;
  pDC->FillSolidRect(RECT{first, check.top, first + m_nSwatchWidth, check.bottom}, pRecord ? pRecord->m_crFirst : 0);
  pDC->FillSolidRect(RECT{second, check.top, second + m_nSwatchWidth, check.bottom},
                     pRecord ? pRecord->m_crSecond : RGB(255, 0, 0));
  // An out-of-range check value would read outside the strip, so it is clamped; state 2 then
  // copies from x 24.
  const int state = pRecord ? std::clamp(pRecord->m_nCheck, 0, 2) : 0;
  if (QImage* pImage = pDC->GetImage()) {
    QPainter painter(pImage);
    painter.drawImage(QPoint(check.left, check.top), m_checkState.m_bitmap,
                      QRect(state * glyph.cx, 0, glyph.cx, glyph.cy));
  }
  // DrawItem receives a copy with the check and swatch columns cut off and the user's value in
  // place of the record pointer.
  DRAWITEMSTRUCT text = *pDis;
  text.rcItem.left = item.left + column + (m_nSwatchWidth != 0 ? 2 * (m_nSwatchWidth + 2) : 0);
  text.itemData = pRecord ? pRecord->m_dwUserData : 0;
  if (disabled) text.itemState |= ODS_DISABLED;
  DrawItem(&text);
}

void CCheckEditListBox::DrawItem(DRAWITEMSTRUCT* pDis) {
  const bool disabled = (pDis->itemState & ODS_DISABLED) != 0;
  const bool selected = (pDis->itemState & ODS_SELECTED) && !disabled;
  CDC* pDC = pDis->pDC;
  const CRect rc(pDis->rcItem);
  pDC->FillSolidRect(RECT{rc.left + 2, rc.top, rc.right, rc.bottom}, selected ? kHighlight : kWindow);
  pDC->SetTextColor(disabled ? kDisabledText : selected ? kHighlightText : kWindowText);
  pDC->SetBkMode(TRANSPARENT);
  std::wstring text;
  GetText(static_cast<int>(pDis->itemID), text);
  RECT rcText{rc.left + 4, rc.top, rc.right, rc.bottom};
  pDC->DrawText(text, rcText, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
  if ((pDis->itemAction & ODA_FOCUS) || (pDis->itemState & ODS_FOCUS)) {
    pDC->SetPen(PS_DOT, 1, RGB(0, 0, 0));  // the focus frame
    pDC->SetNullBrush();
    pDC->Rectangle(rc.left + 2, rc.top, rc.right, rc.bottom);
  }
}

void CCheckEditListBox::MeasureItem(MEASUREITEMSTRUCT* pMis) {
  // The glyph height plus an edge above and below: 12 + 2 * 2 = 16.
  pMis->itemHeight = static_cast<UINT>(m_checkState.m_sizeCheck.cy + 2 * kEdgeHeight);
}

void CCheckEditListBox::PrepareMeasureItem(MEASUREITEMSTRUCT* pMis) {
  MEASUREITEMSTRUCT mis = *pMis;
  if (auto* p = reinterpret_cast<CCheckItemData*>(mis.itemData); p && (m_dwStyle & LBS_OWNERDRAWVARIABLE))
    mis.itemData = p->m_dwUserData;
  MeasureItem(&mis);
  // The larger of the two wins: a text height of 20 in a fixed string list beats the measured 16,
  // while 14 gives 16.
  pMis->itemHeight = static_cast<UINT>(std::max<int>(GetMinimumItemHeight(), static_cast<int>(mis.itemHeight)));
}

void CCheckEditListBox::PrepareDeleteItem(DELETEITEMSTRUCT* pDis) {
  auto* pRecord = reinterpret_cast<CCheckItemData*>(pDis->itemData);
  // The message may arrive without the item data, so the record is then looked up by its index.
  if (!pRecord) pRecord = Record(static_cast<int>(pDis->itemID));
  DELETEITEMSTRUCT dis = *pDis;
  dis.itemData = pRecord ? pRecord->m_dwUserData : 0;
  // The handler sees the user's value before the record that holds it is freed.
  DeleteItem(&dis);
  delete pRecord;
}

LRESULT CCheckEditListBox::OnReflectedItem(UINT message, void* pStruct) {
  switch (message) {
    case WM_DRAWITEM: PrepareDrawItem(static_cast<DRAWITEMSTRUCT*>(pStruct)); return TRUE;
    case WM_MEASUREITEM: PrepareMeasureItem(static_cast<MEASUREITEMSTRUCT*>(pStruct)); return TRUE;
    case WM_DELETEITEM: PrepareDeleteItem(static_cast<DELETEITEMSTRUCT*>(pStruct)); return TRUE;
    case WM_COMPAREITEM: return PrepareCompareItem(static_cast<COMPAREITEMSTRUCT*>(pStruct));
    default: return 0;
  }
}

void CCheckEditListBox::SetCheckOfSelection(int nCheck) {
  if (!(m_dwStyle & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) return;
  for (int i = 0; i < GetCount(); ++i) {
    // GetSel gives 0 for an unselected row and a negative value on error; both are skipped.
    if (GetSel(i) <= 0) continue;
    CCheckItemData* p = Record(i);
    if (!p || p->m_bEnabled) SetCheck(i, nCheck);
  }
}

void CCheckEditListBox::InvalidateCheck(int nIndex) { InvalidateItemRect(nIndex); }
void CCheckEditListBox::InvalidateFirstColor(int nIndex) { InvalidateItemRect(nIndex); }
void CCheckEditListBox::InvalidateSecondColor(int nIndex) { InvalidateItemRect(nIndex); }
void CCheckEditListBox::InvalidateItem(int nIndex) { InvalidateItemRect(nIndex); }

LRESULT CCheckEditListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool strings = (m_dwStyle & LBS_HASSTRINGS) != 0;
  const int index = static_cast<int>(static_cast<std::intptr_t>(wParam));
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      // In a string list lParam is the text, so the base takes it and the record is made later on
      // demand. Otherwise lParam is the user's value and is wrapped in a record at once.
      if (strings) break;
      auto* pRecord = new CCheckItemData;
      pRecord->m_dwUserData = static_cast<std::uintptr_t>(lParam);
      const LRESULT r = DefWindowProc(message, wParam, reinterpret_cast<LPARAM>(pRecord));
      // A negative result means no item was added, so nothing else would free the record.
      if (r < 0) delete pRecord;
      return r;
    }
    case LB_GETITEMDATA: {
      const LRESULT raw = DefWindowProc(message, wParam, lParam);
      if (raw == LB_ERR || raw == 0) return raw;
      return static_cast<LRESULT>(reinterpret_cast<CCheckItemData*>(raw)->m_dwUserData);
    }
    case LB_SETITEMDATA: {
      if (index < 0 || index >= GetCount()) return LB_ERR;
      CCheckItemData* pRecord = EnsureRecord(index);
      if (!pRecord) return LB_ERR;
      pRecord->m_dwUserData = static_cast<std::uintptr_t>(lParam);
      return 0;
    }
    case LB_FINDSTRINGEXACT:
      if (strings || (m_dwStyle & LBS_SORT)) break;
      [[fallthrough]];
    case LB_FINDSTRING:
    case LB_SELECTSTRING: {
      // Without strings the list itself holds record pointers, which would not match the caller's
      // value, so the search compares m_dwUserData instead.
      if (strings) break;
      for (int i = std::max(index, 0); i < GetCount(); ++i) {
        CCheckItemData* p = Record(i);
        if (p && p->m_dwUserData == static_cast<std::uintptr_t>(lParam)) {
          if (message == LB_SELECTSTRING) SetCurSel(i);
          return i;
        }
      }
      return LB_ERR;
    }
    case LB_SETITEMHEIGHT:
      lParam = std::max<LPARAM>(lParam, GetMinimumItemHeight());
      break;
    case WM_CREATE:
    case WM_SETFONT: {
      // The base handles the message first, because the minimum height is measured with the font
      // now in use.
      const LRESULT r = DefWindowProc(message, wParam, lParam);
      if ((m_dwStyle & LBS_OWNERDRAWFIXED) && strings) SetItemHeight(0, static_cast<UINT>(GetMinimumItemHeight()));
      return r;
    }
    default: break;
  }
  return CXTPEditListBox::WindowProc(message, wParam, lParam);
}

int CCheckEditListBox::ItemAt(CPoint point) {
  RECT client;
  GetClientRect(&client);
  for (int i = GetTopIndex(); i < GetCount(); ++i) {
    CRect rc;
    GetItemRect(i, &rc);
    // Rows run downwards, so the first one whose top left corner is outside the client area ends
    // the search; a click below the last row gives -1.
    if (!CRect(client).PtInRect(POINT{rc.left, rc.top})) break;
    if (rc.PtInRect(point)) return i;
  }
  return -1;
}

void CCheckEditListBox::ToggleCheck(int nIndex, CPoint point) {
  SetCheck(nIndex, GetCheck(nIndex) == 0 ? 1 : 0);  // two-state: indeterminate clears
  InvalidateCheck(nIndex);
  DefaultClick(point);
  // Sent last, so a parent that queries the row on this notification finds the new check state.
  NotifyParent(this, CLBN_CHKCHANGE);
}

void CCheckEditListBox::OnLButtonDown(UINT nFlags, CPoint point) {
  const int nIndex = ItemAt(point);
  // On a disabled row the check cannot be toggled, and the click is treated as an ordinary one by
  // the base.
  if (nIndex >= 0 && IsEnabled(nIndex) && IsWindowEnabled()) {
    CRect rc;
    GetItemRect(nIndex, &rc);
    if (point.x < rc.left + m_checkState.m_sizeCheck.cx + 2) {
      ToggleCheck(nIndex, point);
      return;
    }
  }
  CXTPEditListBox::OnLButtonDown(nFlags, point);
}

void CCheckEditListBox::ChooseColor(int nIndex, bool bFirst) {
  const COLORREF crOld = bFirst ? GetFirstColor(nIndex) : GetSecondColor(nIndex);
  CXTPColorDialog dialog(crOld, crOld, 0, this);
  // Cancelling or picking the same colour changes nothing and notifies nobody. A real change uses
  // the same code as a check change, so the parent has to query the row to tell them apart.
  if (dialog.DoModal() != IDOK || dialog.GetColor() == crOld) return;
  if (bFirst) {
    SetFirstColor(nIndex, dialog.GetColor());
    InvalidateFirstColor(nIndex);
  } else {
    SetSecondColor(nIndex, dialog.GetColor());
    InvalidateSecondColor(nIndex);
  }
  NotifyParent(this, CLBN_CHKCHANGE);
}

void CCheckEditListBox::OnLButtonDblClk(UINT nFlags, CPoint point) {
  const int nIndex = ItemAt(point);
  if (nIndex < 0 || !IsEnabled(nIndex) || !IsWindowEnabled()) return;
  CRect rc;
  GetItemRect(nIndex, &rc);
  const int column = rc.left + m_checkState.m_sizeCheck.cx + 2;
  // With the row at left 0 and swatches 10 wide, x below 14 toggles the check, below 26 picks the
  // first colour, below 38 the second, and the rest goes to the base.
  const int region = m_nSwatchWidth + 2;
  if (point.x < column)
    ToggleCheck(nIndex, point);
  else if (point.x < column + region)
    ChooseColor(nIndex, true);
  else if (point.x < column + 2 * region)
    ChooseColor(nIndex, false);
  else
    CXTPEditListBox::OnLButtonDblClk(nFlags, point);
}

void CCheckEditListBox::OnNewItem() { NotifyOwner(LBN_XTP_NEWITEM); }

void CCheckEditListBox::MoveItemUp() {
  const int nIndex = GetCurSel();
  if (nIndex > 0) {
    SwapItems(nIndex, nIndex - 1);
    // The selection follows the moved row, so repeated calls carry the same item further up.
    SetCurSel(nIndex - 1);
  }
  SetFocus();
  // The owner is notified even when the row was already at the top or nothing was selected.
  NotifyOwner(LBN_XTP_MOVEITEMUP);
}

void CCheckEditListBox::MoveItemDown() {
  const int nIndex = GetCurSel();
  // The last row cannot move down; the focus and the notification follow all the same.
  if (nIndex >= 0 && nIndex < GetCount() - 1) {
    SwapItems(nIndex, nIndex + 1);
    SetCurSel(nIndex + 1);
  }
  SetFocus();
  NotifyOwner(LBN_XTP_MOVEITEMDOWN);
}

void CCheckEditListBox::CreateEditControl(int nIndex) {
  RECT rc;
  GetItemRect(nIndex, &rc);
  // The editor starts where PrepareDrawItem begins the text area, so the check and swatches stay
  // visible during editing.
  rc.left += m_checkState.m_sizeCheck.cx + 2;
  if (m_nSwatchWidth != 0) rc.left += 2 * (m_nSwatchWidth + 2);
  m_pEditor = MakeEditor(rc);
  m_pEditor->setText(QString::fromStdWString(m_bNewItem ? m_strNewItemText : m_strEditStart));
  m_pEditor->selectAll();
}
