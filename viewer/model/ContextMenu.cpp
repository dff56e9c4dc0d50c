/*
 * Builds the object context menu as a tree in memory and lets callers look up, add and remove its
 * items. LoadMenu makes a fresh tree on each call, so a caller can strip entries from its own menu
 * without affecting later ones. A popup owns its submenu; the pointers handed out are borrowed
 * from it.
 */
#include "viewer/model/ContextMenu.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct MenuEntry {
  UINT id;
  const wchar_t* text;
};

constexpr MenuEntry kShow{ID_OBJECT_SHOW, L"Show"};
constexpr MenuEntry kShowText{ID_OBJECT_SHOW_TEXT, L"Show Text"};
constexpr MenuEntry kLock{ID_OBJECT_LOCK, L"Lock"};
constexpr MenuEntry kDelete{ID_OBJECT_DELETE, L"Delete"};
constexpr MenuEntry kIncrease{ID_OBJECT_INCREASE_SIZE, L"Increase Size"};
constexpr MenuEntry kDecrease{ID_OBJECT_DECREASE_SIZE, L"Decrease Size"};
constexpr MenuEntry kColor{ID_OBJECT_COLOR, L"Color"};
constexpr MenuEntry kPointsColor{ID_OBJECT_POINTS_COLOR, L"Points Color"};
constexpr MenuEntry kOutline{ID_OBJECT_TEXT_OUTLINE, L"Text Outline"};
constexpr MenuEntry kFont{ID_OBJECT_FONT, L"Font..."};

void MenuFill(CMenu& menu, std::initializer_list<MenuEntry> entries) {
  for (const MenuEntry& e : entries) menu.AppendMenu(e.id, e.text);
}

// The measuring shapes with labels, the plain line shapes and the others.
void MenuLabelled(CMenu& m) {
  MenuFill(m, {kShow, kShowText, kLock, kDelete, kIncrease, kDecrease, kColor, kPointsColor, kOutline, kFont});
}
void MenuPlain(CMenu& m) { MenuFill(m, {kShow, kLock, kDelete, kIncrease, kDecrease, kColor, kPointsColor}); }

// The position of each top-level popup matters: "Text" stands at 3, the value
// CAnnotationText::GetContextMenuIndex returns. Inserting a popup before it would shift it, so new
// ones belong at the end.
std::unique_ptr<CMenu> MenuObjectContext() {
  auto menu = std::make_unique<CMenu>();
  MenuLabelled(*menu->AppendPopup(L"Length Line"));
  MenuLabelled(*menu->AppendPopup(L"Angle Line"));
  MenuPlain(*menu->AppendPopup(L"Arrow"));
  // The pointer stays good while more popups are added, because the submenu lives on the heap and
  // only its owner moves when the item list grows.
  CMenu* text = menu->AppendPopup(L"Text");
  MenuFill(*text, {kShow, kLock, kDelete, kColor});
  MenuFill(*text->AppendPopup(L"Alignment"),
           {{ID_TEXT_ALIGN_LEFT, L"Left"}, {ID_TEXT_ALIGN_CENTER, L"Center"}, {ID_TEXT_ALIGN_RIGHT, L"Right"}});
  MenuFill(*text, {kFont});
  MenuLabelled(*menu->AppendPopup(L"Rectangle"));
  MenuLabelled(*menu->AppendPopup(L"Ellipse"));
  MenuPlain(*menu->AppendPopup(L"Line"));
  // Uses its own command for "Show Text" but shares ID_OBJECT_POINTS_COLOR under another caption,
  // so code that goes by id treats "Handle Color" like "Points Color".
  MenuFill(*menu->AppendPopup(L"Implant"), {kShow, {ID_IMPLANT_SHOW_TEXT, L"Show Text"}, kLock, kDelete, {ID_OBJECT_PROPERTIES, L"Properties..."}, kColor,
                                            {ID_OBJECT_POINTS_COLOR, L"Handle Color"}});
  MenuFill(*menu->AppendPopup(L"Nerve Canal"),
           {kShow, kLock, kDelete, {ID_TUBE_INSERT_CONTROL_POINT, L"Insert Control Point"},
            {ID_TUBE_REMOVE_CONTROL_POINT, L"Remove Control Point"},
            {ID_TUBE_EDIT_CONTROL_POINT, L"Edit Control Point..."}, kColor, kPointsColor});
  MenuPlain(*menu->AppendPopup(L"Free-hand Line"));
  CMenu* spline = menu->AppendPopup(L"Spline");
  MenuFill(*spline, {kShow, kLock, kDelete, kColor, kPointsColor});
  MenuFill(*spline->AppendPopup(L"Cross Sections"), {{33634, L"<<Interval Gallery>>"},
                                                    {33635, L"&Custom..."},
                                                    {33637, L"<<Dimensions Gallery>>"},
                                                    {33639, L"&Custom..."}});
  MenuPlain(*menu->AppendPopup(L"Line Profile"));
  MenuLabelled(*menu->AppendPopup(L"Polygon"));
  return menu;
}

}  // namespace

// Gives null for any other resource id, so the result has to be checked.
std::unique_ptr<CMenu> CMenu::LoadMenu(UINT nIDResource) {
  if (nIDResource == IDR_OBJECT_CONTEXT_MENU) return MenuObjectContext();
  return nullptr;
}

void CMenu::AppendMenu(UINT nID, const std::wstring& text) { m_items.push_back(Item{nID, text, nullptr}); }

// A position that is negative or not below the item count appends. With three items, 1 inserts
// before the second, while 3 and -1 both add at the end.
void CMenu::InsertMenu(int nPos, UINT nID, const std::wstring& text) {
  const auto at = nPos < 0 || nPos >= GetMenuItemCount() ? m_items.end() : m_items.begin() + nPos;
  m_items.insert(at, Item{nID, text, nullptr});
}

CMenu* CMenu::AppendPopup(const std::wstring& text) {
  m_items.push_back(Item{0, text, std::make_unique<CMenu>()});
  return m_items.back().popup.get();
}

// Popups are stored with id 0 but reported as 0xFFFFFFFF, the same value as for a position out of
// range, so they cannot be mistaken for a command.
UINT CMenu::GetMenuItemID(int nPos) const {
  if (nPos < 0 || nPos >= GetMenuItemCount() || m_items[std::size_t(nPos)].popup) return 0xFFFFFFFFu;
  return m_items[std::size_t(nPos)].id;
}

std::wstring CMenu::GetMenuString(int nPos) const {
  if (nPos < 0 || nPos >= GetMenuItemCount()) return std::wstring();
  return m_items[std::size_t(nPos)].text;
}

// Null means either a position out of range or a plain command.
CMenu* CMenu::GetSubMenu(int nPos) const {
  if (nPos < 0 || nPos >= GetMenuItemCount()) return nullptr;
  return m_items[std::size_t(nPos)].popup.get();
}

// By position, it works on this level and may take a whole popup with its contents. By id, it
// searches depth first and removes the first match only: ID_OBJECT_FONT on the full object menu
// disappears from "Length Line" and stays in the other shapes, so call it on the submenu meant. A
// popup emptied this way remains.
BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) {
  if (nFlags & MF_BYPOSITION) {
    if (nPosition >= m_items.size()) return FALSE;
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(nPosition));
    return TRUE;
  }
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (it->popup) {
      if (it->popup->RemoveMenu(nPosition, nFlags)) return TRUE;
    } else if (it->id == nPosition) {
      // Erasing invalidates the iterator, so the loop has to be left at once.
      m_items.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// Lists this level only; a popup contributes its caption, not its entries.
std::vector<std::wstring> CMenu::GetItemTexts() const {
  std::vector<std::wstring> texts;
  for (const Item& item : m_items) texts.push_back(item.text);
  return texts;
}
