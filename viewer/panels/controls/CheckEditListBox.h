// CCheckEditListBox: an edit list box whose items also carry a check box and two colour swatches
// in front of their text (check column glyph width + 2, then two swatch regions of swatch width + 2
// each, then the text). A click on an enabled item's check toggles it between unchecked and checked
// (an indeterminate check is cleared); a double click on a swatch region opens the colour dialog for
// that colour. Every change made by the mouse sends code 40 to the owner. New only tells the owner
// (10033) and adds nothing; renaming and moving keep each item's check and colours.
// Each item keeps a record (check, two colours, enabled, the caller's item value) as its list
// value; LB_GETITEMDATA and LB_SETITEMDATA reach the caller's value inside it, and in a list
// without LBS_HASSTRINGS the value given to LB_ADDSTRING is the caller's value. Checks are drawn
// from the kit's check-list bitmap (no visual styles here). User-interface thread only.
#pragma once
#include <QImage>

#include "platform/uikit/EditListBox.h"

constexpr UINT CLBN_CHKCHANGE = 40;

class CCheckEditListBox : public CXTPEditListBox {
 public:
  class CCheckListState {
   public:
    explicit CCheckListState(BOOL b3D);
    QImage m_bitmap;  // unchecked, checked, indeterminate
    CSize m_sizeCheck;
  };
  struct CCheckItemData {
    int m_nCheck = 0;
    COLORREF m_crFirst = RGB(0, 0, 0);
    COLORREF m_crSecond = RGB(255, 0, 0);
    BOOL m_bEnabled = TRUE;
    std::uintptr_t m_dwUserData = 0;
  };

  explicit CCheckEditListBox(BOOL b3D = TRUE);
  ~CCheckEditListBox() override;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
  void Initialize(BOOL bAutoFont = TRUE) override;

  int GetCheck(int nIndex);
  void SetCheck(int nIndex, int nCheck);
  COLORREF GetFirstColor(int nIndex);
  void SetFirstColor(int nIndex, COLORREF cr);
  COLORREF GetSecondColor(int nIndex);
  void SetSecondColor(int nIndex, COLORREF cr);
  BOOL IsEnabled(int nIndex);
  void Enable(int nIndex, BOOL bEnabled = TRUE);
  void SetSwatchWidth(int nWidth) { m_nSwatchWidth = nWidth; }
  int GetSwatchWidth() const { return m_nSwatchWidth; }
  CSize GetCheckSize() const { return m_checkState.m_sizeCheck; }

  virtual RECT GetCheckPosition(RECT rcItem, RECT rcCheckBox);
  virtual int GetTextHeight();
  virtual int PrepareCompareItem(COMPAREITEMSTRUCT* pCompareItemStruct);
  virtual int GetMinimumItemHeight();
  virtual int HitTestCheck(CPoint point, BOOL& bInCheck);
  virtual void PrepareDrawItem(DRAWITEMSTRUCT* pDrawItemStruct);
  virtual void PrepareMeasureItem(MEASUREITEMSTRUCT* pMeasureItemStruct);
  virtual void PrepareDeleteItem(DELETEITEMSTRUCT* pDeleteItemStruct);
  virtual void SetCheckOfSelection(int nCheck);
  virtual void InvalidateCheck(int nIndex);
  virtual void InvalidateFirstColor(int nIndex);
  virtual void InvalidateSecondColor(int nIndex);
  virtual void InvalidateItem(int nIndex);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct) override;
  void MeasureItem(MEASUREITEMSTRUCT* pMeasureItemStruct) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnNewItem() override;
  // The items' records go with the window (a parent destroyed first takes the list's window along).
  void OnDestroy() override;
  void MoveItemUp() override;
  void MoveItemDown() override;

 protected:
  LRESULT OnReflectedItem(UINT message, void* pStruct) override;
  void CreateEditControl(int nIndex) override;

 private:
  CCheckItemData* Record(int nIndex);
  CCheckItemData* EnsureRecord(int nIndex);
  // The first item from the top whose rectangle holds the point; -1 when none.
  int ItemAt(CPoint point);
  void ToggleCheck(int nIndex, CPoint point);
  void ChooseColor(int nIndex, bool bFirst);

  int m_nTextHeight = 0;
  int m_nCheckStyle = 0;
  CCheckListState m_checkState;
  int m_nSwatchWidth = 0;
};
