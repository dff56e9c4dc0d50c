// CXTPPropertyGrid: a list of categories and typed items (caption on the left, value on the right),
// with a verbs panel (links under the list, behind a splitter bar) and a help panel (the selected
// item's caption and description, behind its own splitter bar) at the bottom.
//
// - Items own their children; the grid owns its categories. Hidden items take no row; read-only
//   items show their value in the read-only colour and open no editor.
// - Values are text. Typed items keep their own value and format it: numbers through the C locale,
//   colours as "R; G; B", fonts as "Face, size", vectors as "X; Y; Z" over three number children,
//   check items as "True"/"False" (a click on the value toggles), list items one of their options.
// - Editing: a click on the value of an editable item opens its in-place editor (line, multi-line,
//   list, spin, slider editor); Return or leaving the editor commits, Escape cancels, and a choice
//   in a list editor commits at once. A committed change calls the value-changed callback once.
// - The owner's say in an edit: the request-edit check before an editor or a "..." dialog opens
//   (false: no edit), the after-edit check of the text about to be taken (it may change the text;
//   false: the value stays), and the cancel-edit report when an edit ends without a value (Escape,
//   a dialog's Cancel). Line editors go through all three; other editors through the first. A row
//   the owner removes in one of its checks is neither taken nor reported afterwards.
// - BeginUpdate saves the expanded state of every item with an id, the selected id and the scroll
//   position, and empties the grid; EndUpdate restores them on the rebuilt items of the same ids.
// - Rows are one standard row high; with variable item heights on, a multi-line item takes as many
//   rows as its line count and shows its value wrapped over them (else only its first line).
// - HitTest (bottom area) answers the splitter bars and verbs below the list; the mouse uses it for
//   the sizing cursor, the bar drags and the verb clicks, so a subclass that hides a code also
//   takes away what that code does.
// Everything runs on the user-interface thread.
#pragma once
#include <QColor>
#include <QRect>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"

class QScrollBar;
class QPainter;
class CXTPPropertyGrid;

// HitTest codes of the area below the list.
constexpr int xtpGridHitError = -1;
constexpr int xtpGridHitHelpSplitter = 1;
constexpr int xtpGridHitVerbsSplitter = 2;
constexpr int xtpGridHitFirstVerb = 3;  // verb i answers xtpGridHitFirstVerb + i

class CXTPPropertyGridItem {
 public:
  explicit CXTPPropertyGridItem(const std::wstring& caption, const std::wstring& value = L"");
  virtual ~CXTPPropertyGridItem();
  CXTPPropertyGridItem(const CXTPPropertyGridItem&) = delete;
  CXTPPropertyGridItem& operator=(const CXTPPropertyGridItem&) = delete;

  // Takes the child; answers it.
  CXTPPropertyGridItem* AddChildItem(CXTPPropertyGridItem* pItem);
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CXTPPropertyGridItem* GetChild(int i) const { return m_children[static_cast<std::size_t>(i)].get(); }
  // Deletes every child (the grid forgets them as they go).
  void RemoveChildItems();
  CXTPPropertyGridItem* GetParentItem() const { return m_pParent; }
  CXTPPropertyGrid* GetGrid() const;

  UINT GetID() const { return m_nID; }
  void SetID(UINT nID) { m_nID = nID; }
  const std::wstring& GetCaption() const { return m_strCaption; }
  const std::wstring& GetDescription() const { return m_strDescription; }
  void SetDescription(const std::wstring& text) { m_strDescription = text; }
  virtual std::wstring GetValue() const { return m_strValue; }
  // Sets the value from text (typed items parse it; text they cannot read leaves them unchanged).
  virtual void SetValue(const std::wstring& value) { m_strValue = value; }

  virtual bool IsCategory() const { return false; }
  bool GetReadOnly() const { return m_bReadOnly; }
  // Rows with children of their own may pass it on.
  virtual void SetReadOnly(bool b) { m_bReadOnly = b; }
  bool IsHidden() const { return m_bHidden; }
  void SetHidden(bool b);
  bool IsMultiLine() const { return m_bMultiLine; }
  void SetMultiLine(bool b) { m_bMultiLine = b; }
  // The rows a multi-line item takes while the grid has variable item heights (at least 1).
  int GetMultiLinesCount() const { return m_nLinesCount; }
  void SetMultiLinesCount(int n) { m_nLinesCount = n > 1 ? n : 1; }
  bool IsExpanded() const { return m_bExpanded; }
  void Expand();
  void Collapse();
  bool HasVisibleChildren() const;

  // The in-place editor: the default is a line editor (a multi-line one for multi-line items).
  virtual QWidget* CreateEditor(QWidget* pParent);
  // Takes the editor's value; true when the value changed.
  virtual bool CommitEditor(QWidget* pEditor);
  // A click on the value of an editable item: true when the item handled it without an editor.
  virtual bool OnValueClick() { return false; }
  // Items with an in-place button ("...") at the right end of the value; a click on it (editable
  // items only) calls OnInplaceButtonDown instead of opening the editor.
  virtual bool HasInplaceButton() const { return false; }
  // The kit's own: the owner hears of the press (rows with a dialog of their own override it).
  virtual void OnInplaceButtonDown() { NotifyInplaceButtonDown(); }
  // Expires when the item is deleted: a row that runs a modal dialog checks it afterwards.
  std::weak_ptr<const void> GetLifeToken() const { return m_life; }

 protected:
  friend class CXTPPropertyGrid;
  void Changed();  // tells the grid that the value changed
  // The owner's notifications (see the grid's callbacks); without a grid or a callback the press is
  // not handled, the edit is allowed and the text accepted as it stands.
  bool NotifyInplaceButtonDown();
  bool OnRequestEdit();
  bool OnAfterEdit(std::wstring& value);
  void OnCancelEdit();
  std::wstring m_strValue;

 private:
  std::shared_ptr<const void> m_life = std::make_shared<int>(0);
  CXTPPropertyGrid* m_pGrid = nullptr;
  CXTPPropertyGridItem* m_pParent = nullptr;
  std::vector<std::unique_ptr<CXTPPropertyGridItem>> m_children;
  std::wstring m_strCaption;
  std::wstring m_strDescription;
  UINT m_nID = 0;
  bool m_bReadOnly = false;
  bool m_bHidden = false;
  bool m_bMultiLine = false;
  int m_nLinesCount = 1;
  bool m_bExpanded = false;
};

class CXTPPropertyGridItemCategory : public CXTPPropertyGridItem {
 public:
  explicit CXTPPropertyGridItemCategory(const std::wstring& caption) : CXTPPropertyGridItem(caption) {}
  bool IsCategory() const override { return true; }
};

// A number with a spin editor between the limits.
class CXTPPropertyGridItemNumber : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemNumber(const std::wstring& caption, int nValue, int nMin = INT32_MIN, int nMax = INT32_MAX);
  int GetNumber() const { return m_nValue; }
  void SetNumber(int n);  // clamped to the limits
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;
  QWidget* CreateEditor(QWidget* pParent) override;
  bool CommitEditor(QWidget* pEditor) override;

 protected:
  int m_nValue;
  int m_nMin;
  int m_nMax;
};

// A number with a slider editor between the limits.
class CXTPPropertyGridItemSlider : public CXTPPropertyGridItemNumber {
 public:
  using CXTPPropertyGridItemNumber::CXTPPropertyGridItemNumber;
  QWidget* CreateEditor(QWidget* pParent) override;
  bool CommitEditor(QWidget* pEditor) override;
};

class CXTPPropertyGridItemDouble : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemDouble(const std::wstring& caption, double dValue, int nDecimals = 2);
  double GetDouble() const { return m_dValue; }
  void SetDouble(double d);
  // Text outside the limits is refused (the value stays); the program's SetDouble is not limited.
  void SetLimits(double dMin, double dMax);
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;

 private:
  double m_dValue;
  int m_nDecimals;
  double m_dMin = -HUGE_VAL, m_dMax = HUGE_VAL;
};

// A check box: "True" or "False"; a click on the value toggles it.
class CXTPPropertyGridItemBool : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemBool(const std::wstring& caption, bool bValue);
  bool GetBool() const { return m_bValue; }
  void SetBool(bool b);
  std::wstring GetValue() const override { return m_bValue ? L"True" : L"False"; }
  void SetValue(const std::wstring& value) override;
  bool OnValueClick() override;

 private:
  bool m_bValue;
};

// One of a list of options (a drop-down list editor).
class CXTPPropertyGridItemList : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemList(const std::wstring& caption, std::vector<std::wstring> options, int nSelected);
  int GetSelected() const { return m_nSelected; }
  void SetSelected(int n);  // -1 or an option index
  const std::vector<std::wstring>& GetOptions() const { return m_options; }
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;  // an option's text
  QWidget* CreateEditor(QWidget* pParent) override;
  bool CommitEditor(QWidget* pEditor) override;

 private:
  std::vector<std::wstring> m_options;
  int m_nSelected;
};

// A colour (red in the low byte) as "R; G; B".
class CXTPPropertyGridItemColor : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemColor(const std::wstring& caption, COLORREF clr);
  COLORREF GetColor() const { return m_clr; }
  void SetColor(COLORREF clr);
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;

 private:
  COLORREF m_clr;
};

// A font as "Face, size" (size in points) over a font description (a LOGFONT whose height -n is n
// pixels at 96 dpi), with a colour ((COLORREF)-1: none) and a "..." button; the kit's own button
// does nothing, rows of the program open their font dialog from it.
class CXTPPropertyGridItemFont : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemFont(const std::wstring& caption, const std::wstring& face, int nPointSize);
  CXTPPropertyGridItemFont(const std::wstring& caption, const LOGFONTW& font);
  const std::wstring& GetFace() const { return m_strFace; }
  int GetPointSize() const { return m_nPointSize; }
  void GetFont(LOGFONTW* pFont) const;
  void SetFont(const LOGFONTW& font);  // no change report
  COLORREF GetColor() const { return m_clr; }
  void SetColor(COLORREF clr) { m_clr = clr; }
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;
  bool HasInplaceButton() const override { return true; }
  // The font as the row shows it ("Face, size").
  static std::wstring FontToString(const LOGFONTW& font);

 protected:
  // Takes "Face, size" without a change report; false when the text cannot be read.
  bool ParseValue(const std::wstring& value);

 private:
  std::wstring m_strFace;
  int m_nPointSize;
  LOGFONTW m_font{};
  COLORREF m_clr = static_cast<COLORREF>(-1);
};

// X, Y and Z as three number children; the value is "X; Y; Z".
class CXTPPropertyGridItemVector : public CXTPPropertyGridItem {
 public:
  CXTPPropertyGridItemVector(const std::wstring& caption, double x, double y, double z, int nDecimals = 2);
  double GetComponent(int i) const;
  std::wstring GetValue() const override;
  void SetValue(const std::wstring& value) override;
  QWidget* CreateEditor(QWidget*) override { return nullptr; }  // edited through its children

 private:
  CXTPPropertyGridItemDouble* m_pComponents[3];
};

// Colours of the parts the custom colours do not cover.
struct CXTPPropertyGridPaintManager {
  COLORREF m_clrReadOnlyFore = 0x808080;
  COLORREF m_clrVerbFace = 0xFF0000;  // blue links
};

// Row orders: items under their categories, or the items of all categories in one list by caption
// (case-insensitive; each with its children as before, no category rows).
enum XTPPropertyGridSortOrder { xtpGridSortCategorized = 0, xtpGridSortAlphabetical = 1 };

// Scroll, expanded and selected state kept over a rebuild.
struct CXTPPropertyGridUpdateContext {
  std::map<UINT, bool> expanded;
  std::optional<UINT> selectedId;
  int topIndex = 0;
};

class CXTPPropertyGrid : public CWnd {
 public:
  CXTPPropertyGrid();
  ~CXTPPropertyGrid() override;

  CXTPPropertyGridItemCategory* AddCategory(const std::wstring& caption, UINT nID = 0);
  int GetCategoryCount() const { return static_cast<int>(m_categories.size()); }
  CXTPPropertyGridItemCategory* GetCategory(int i) const { return m_categories[static_cast<std::size_t>(i)].get(); }
  CXTPPropertyGridItem* FindItem(UINT nID) const;
  CXTPPropertyGridItem* FindItem(const std::wstring& caption) const;
  void ResetContent();

  void BeginUpdate(CXTPPropertyGridUpdateContext& context);
  void EndUpdate(const CXTPPropertyGridUpdateContext& context);

  // The rows shown (categories and items that are not hidden, below expanded parents).
  std::vector<CXTPPropertyGridItem*> GetVisibleRows() const;
  int GetRowHeight() const { return m_nRowHeight; }
  // Multi-line items take their line count of rows (off: every item one row).
  void SetPropertySort(XTPPropertyGridSortOrder order);
  XTPPropertyGridSortOrder GetPropertySort() const { return m_sortOrder; }
  void SetVariableItemsHeight(bool bVariable);
  bool IsVariableItemsHeight() const { return m_bVariableItemsHeight; }
  // The height of an item's row in pixels.
  int GetItemHeight(const CXTPPropertyGridItem* pItem) const;
  int GetTopIndex() const { return m_nTopIndex; }
  void SetTopIndex(int nIndex);  // clamped to the rows that fit
  CXTPPropertyGridItem* GetSelectedItem() const { return m_pSelected; }
  void SetSelectedItem(CXTPPropertyGridItem* pItem);
  // The row under a point of the list; null when none.
  CXTPPropertyGridItem* ItemFromPoint(QPoint pt) const;
  QRect GetItemRect(CXTPPropertyGridItem* pItem) const;  // empty when the row is not shown
  QRect GetValueRect(CXTPPropertyGridItem* pItem) const;
  // The "..." button of an item that has one (empty otherwise).
  QRect GetInplaceButtonRect(CXTPPropertyGridItem* pItem) const;
  QWidget* GetEditor() const { return m_pEditor; }
  // The width in which every name and every value of the rows (any option of a list row) shows
  // whole, with room for the scroll bar.
  int GetNeededWidth() const;

  // Verbs: links in the panel under the list, called back with their index when clicked.
  void AddVerb(const std::wstring& caption, int nIndex);
  void RemoveVerbs();
  int GetVerbCount() const { return static_cast<int>(m_verbs.size()); }
  std::function<void(int)> m_onVerb;
  std::function<void(CXTPPropertyGridItem*)> m_onValueChanged;
  // The owner's first say on an in-place button press: true when it handled the press.
  std::function<bool(CXTPPropertyGridItem*)> m_onInplaceButton;
  // Request-edit: false refuses editing the item.
  std::function<bool(CXTPPropertyGridItem*)> m_onRequestEdit;
  // After-edit: the text about to be taken, which the owner may change; false refuses it.
  std::function<bool(CXTPPropertyGridItem*, std::wstring&)> m_onAfterEdit;
  // Cancel-edit: an edit of the item ended without a value.
  std::function<void(CXTPPropertyGridItem*)> m_onCancelEdit;

  void ShowHelp(bool bShow);
  bool IsHelpVisible() const { return m_bHelpVisible; }
  int GetHelpHeight() const { return m_nHelpHeight; }
  int GetVerbsHeight() const { return m_nVerbsHeight; }
  void SetHelpHeight(int n);
  void SetVerbsHeight(int n);

  // Custom colours (red in the low byte).
  void SetCustomColors(COLORREF clrHelpBack, COLORREF clrHelpFore, COLORREF clrViewLine, COLORREF clrViewBack,
                       COLORREF clrViewFore, COLORREF clrCategoryFore);
  struct Colors {
    COLORREF helpBack, helpFore, viewLine, viewBack, viewFore, categoryFore;
  };
  const Colors& GetColors() const { return m_colors; }
  CXTPPropertyGridPaintManager* GetPaintManager() { return &m_paintManager; }

  // Bottom area: see the codes above; xtpGridHitError elsewhere.
  virtual int HitTest(QPoint pt) const;
  QRect GetListRect() const;
  QRect GetVerbsSplitterRect() const;
  QRect GetHelpSplitterRect() const;
  QRect GetVerbRect(int nVerb) const;

  void RecalcLayout();
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  int OnCreate() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;

 private:
  friend class CXTPPropertyGridItem;
  void Attach(CXTPPropertyGridItem* pItem);
  void ItemChanged(CXTPPropertyGridItem* pItem);
  void ItemGone(CXTPPropertyGridItem* pItem);
  void OpenEditor(CXTPPropertyGridItem* pItem);
  void CloseEditor(bool bCommit);
  void CancelEditor();  // Escape: closes the editor and reports the cancel
  void UpdateScrollBar();
  // The rows from first that fit the height whole (at least one while there is a row).
  int RowsFitting(const std::vector<CXTPPropertyGridItem*>& rows, int first, int height) const;
  // The largest top row that still fills the height.
  int MaxTopIndex(const std::vector<CXTPPropertyGridItem*>& rows, int height) const;

  std::vector<std::unique_ptr<CXTPPropertyGridItemCategory>> m_categories;
  struct Verb {
    std::wstring caption;
    int index;
  };
  std::vector<Verb> m_verbs;
  CXTPPropertyGridItem* m_pSelected = nullptr;
  CXTPPropertyGridItem* m_pEditing = nullptr;
  CXTPPropertyGridItem* m_pCommitting = nullptr;  // its own reports wait for the editor to close
  bool m_bCommitReported = false;
  QWidget* m_pEditor = nullptr;
  QScrollBar* m_pScrollBar = nullptr;
  int m_nTopIndex = 0;
  int m_nRowHeight = 18;
  bool m_bVariableItemsHeight = false;
  XTPPropertyGridSortOrder m_sortOrder = xtpGridSortCategorized;
  int m_nSplitterPos = 120;  // the narrowest column border
  // Right of the widest caption of the rows, from its indent (at least the narrowest border).
  int CaptionsWidth() const;
  // The column border: right of the widest caption of the rows shown, leaving the values 72 pixels.
  int SplitterPos() const;
  bool m_bHelpVisible = true;
  int m_nHelpHeight = 58;
  int m_nVerbsHeight = 30;
  static constexpr int kBarHeight = 4;
  int m_nDragging = xtpGridHitError;  // the bar being dragged
  int m_nDragStartY = 0;
  int m_nDragStartHeight = 0;
  Colors m_colors;
  CXTPPropertyGridPaintManager m_paintManager;
};
