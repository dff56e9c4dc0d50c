// Property-grid items as a model: the objects fill a category with items and apply edited items,
// the grid (a later view) shows them. Each item has a number (the string id of its caption, which
// is also how an edit is recognised), a caption, a kind with its value, and read-only and hidden
// flags. A category owns its children in insertion order.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi/DC.h"
#include "platform/wintypes.h"

class CPropertyGridItem {
 public:
  enum class Kind { Category, Text, Number, Check, Color, Font };

  // The caption is the string-table text of nID (empty when the id has none).
  CPropertyGridItem(Kind kind, UINT nID);
  CPropertyGridItem(Kind kind, UINT nID, std::wstring caption);
  virtual ~CPropertyGridItem() = default;
  CPropertyGridItem(const CPropertyGridItem&) = delete;
  CPropertyGridItem& operator=(const CPropertyGridItem&) = delete;

  Kind GetKind() const { return m_kind; }
  UINT GetID() const { return m_nID; }
  const std::wstring& GetCaption() const { return m_caption; }

  void SetValue(const std::wstring& value) { m_value = value; }
  const std::wstring& GetValue() const { return m_value; }
  void SetNumber(long value) { m_number = value; }
  long GetNumber() const { return m_number; }
  void SetBool(BOOL value) { m_bool = value ? TRUE : FALSE; }
  BOOL GetBool() const { return m_bool; }
  void SetColor(COLORREF color) { m_color = color; }
  COLORREF GetColor() const { return m_color; }
  void SetFont(const LOGFONTW& font) { m_font = font; }
  const LOGFONTW& GetFont() const { return m_font; }
  // Number items: the slider range.
  void SetRange(long lo, long hi) {
    m_min = lo;
    m_max = hi;
  }
  long GetMin() const { return m_min; }
  long GetMax() const { return m_max; }

  void SetReadOnly(BOOL bReadOnly = TRUE) { m_bReadOnly = bReadOnly ? TRUE : FALSE; }
  BOOL GetReadOnly() const { return m_bReadOnly; }
  void SetHidden(BOOL bHidden = TRUE) { m_bHidden = bHidden ? TRUE : FALSE; }
  BOOL GetHidden() const { return m_bHidden; }

  // Takes ownership; returns the added item.
  CPropertyGridItem* AddChildItem(std::unique_ptr<CPropertyGridItem> item);
  BOOL HasChilds() const { return m_children.empty() ? FALSE : TRUE; }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CPropertyGridItem* GetChild(int index) const;
  void RemoveAllChilds() { m_children.clear(); }
  CPropertyGridItem* GetParentItem() const { return m_pParent; }
  // The first item of that number in this item's subtree (itself included), or null.
  CPropertyGridItem* FindItem(UINT nID);

 private:
  Kind m_kind;
  UINT m_nID;
  std::wstring m_caption;
  std::wstring m_value;
  long m_number = 0;
  long m_min = 0;
  long m_max = 0;
  BOOL m_bool = FALSE;
  COLORREF m_color = 0;
  LOGFONTW m_font;
  BOOL m_bReadOnly = FALSE;
  BOOL m_bHidden = FALSE;
  CPropertyGridItem* m_pParent = nullptr;
  std::vector<std::unique_ptr<CPropertyGridItem>> m_children;
};
