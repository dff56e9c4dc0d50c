// CXTPEditListBox: a list box with a caption bar above it (caption text and the New, Delete, Move
// Up and Move Down buttons) that edits item texts in place. New starts editing a new item at the
// end (the owner may set its starting text while handling 10038), a double click edits the clicked
// item; Enter or leaving the editor ends the edit, Esc cancels it. The owner hears of everything
// through WM_COMMAND codes:
//   10031 an existing item's text changed (already shown; the item keeps its value)
//   10032 an edit ended without change, or a new item was left empty (and removed)
//   10033 a new item with text was appended and selected
//   10034 / 10035 the selected item is about to be / was deleted
//   10036 / 10037 the selected item moved up / down (its value moves with it)
//   10038 a new item is about to be created
// While an item is edited GetCurrentIndex names it (-1 otherwise). User-interface thread only.
#pragma once
#include <QLineEdit>
#include <QPointer>
#include <memory>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/ListBox.h"

constexpr UINT LBN_XTP_LABELEDITEND = 10031;
constexpr UINT LBN_XTP_LABELEDITCANCEL = 10032;
constexpr UINT LBN_XTP_NEWITEM = 10033;
constexpr UINT LBN_XTP_PREDELETEITEM = 10034;
constexpr UINT LBN_XTP_DELETEITEM = 10035;
constexpr UINT LBN_XTP_MOVEITEMUP = 10036;
constexpr UINT LBN_XTP_MOVEITEMDOWN = 10037;
constexpr UINT LBN_XTP_ONNEWITEM = 10038;

// Edit styles: all four buttons, or without the move buttons.
constexpr DWORD LBS_XTP_DEFAULT = 0x0000;
constexpr DWORD LBS_XTP_HIDE_UP_DOWN = 0x0001;

// Control ids of the caption bar's buttons.
constexpr UINT XTP_IDC_LBOX_NEW = 0xE100;
constexpr UINT XTP_IDC_LBOX_DELETE = 0xE101;
constexpr UINT XTP_IDC_LBOX_UP = 0xE102;
constexpr UINT XTP_IDC_LBOX_DOWN = 0xE103;

class CXTPEditListBox;

class CXTPEditListBoxToolBar : public CWnd {
 public:
  explicit CXTPEditListBoxToolBar(CXTPEditListBox* pList) : m_pList(pList) {}
  BOOL CreateBar(CWnd* pParent, const std::wstring& caption, DWORD dwEditStyle);
  // The button with the id; null for another id.
  CButton* GetButton(UINT nID);
  void EnableButton(UINT nID, BOOL bEnable);
  void SetCaption(const std::wstring& caption);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  CXTPEditListBox* m_pList;
  CStatic m_caption;
  CButton m_buttons[4];
};

class CXTPEditListBox : public CListBox {
 public:
  CXTPEditListBox();
  ~CXTPEditListBox() override;

  void SetListEditStyle(const std::wstring& caption, DWORD dwEditStyle = LBS_XTP_DEFAULT);
  void SetListEditStyle(UINT nIDCaption, DWORD dwEditStyle = LBS_XTP_DEFAULT);
  // Makes the caption bar above the list (once).
  virtual void Initialize(BOOL bAutoFont = TRUE);
  CXTPEditListBoxToolBar& GetToolbar() { return m_toolbar; }
  int GetCurrentIndex() const { return m_nIndex; }
  // While 10038 is handled: the text the new item starts with.
  void SetNewItemText(const std::wstring& text) { m_strNewItemText = text; }
  // Changes an item's text where it is (its value stays); FALSE for a bad index.
  BOOL SetItemText(int nIndex, const std::wstring& text) { return ReplaceItemText(nIndex, text); }
  // Starts editing an item's text; FALSE for a bad index.
  BOOL EditItem(int nIndex);
  // The in-place editor while an edit runs (null otherwise).
  QLineEdit* GetEditor() const { return m_pEditor; }
  // Ends a running edit: accepted (Enter, focus gone) or cancelled (Esc).
  void EndLabelEdit(BOOL bCancel);

  // The caption bar's buttons.
  virtual void OnNewItem();
  virtual void OnDeleteItem();
  virtual void MoveItemUp();
  virtual void MoveItemDown();

  void OnLButtonDblClk(UINT nFlags, CPoint point) override;

 protected:
  // Makes the in-place editor over the item (its left edge at the item's left).
  virtual void CreateEditControl(int nIndex);
  QLineEdit* MakeEditor(const RECT& rcItem);
  void NotifyOwner(UINT nCode) { NotifyParent(this, nCode); }

  CXTPEditListBoxToolBar m_toolbar;
  std::wstring m_strCaption;
  DWORD m_dwEditStyle = LBS_XTP_DEFAULT;
  int m_nIndex = -1;
  bool m_bNewItem = false;
  bool m_bEnding = false;
  std::wstring m_strNewItemText;
  std::wstring m_strEditStart;
  QPointer<QLineEdit> m_pEditor;
};
