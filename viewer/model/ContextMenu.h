// Menus as a model: items with command ids and texts, and popups. LoadMenu builds the menus of this
// library's resources; 528 is the object context menu, one popup per object kind, in this order:
// 0 "Length Line", 1 "Angle Line", 2 "Arrow", 3 "Text", 4 "Rectangle", 5 "Ellipse", 6 "Line",
// 7 "Implant", 8 "Nerve Canal", 9 "Free-hand Line", 10 "Spline", 11 "Line Profile", 12 "Polygon".
// RemoveMenu by command searches the popups below the menu too, as Windows does.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr UINT IDR_OBJECT_CONTEXT_MENU = 528;

// Commands of the object context menus.
constexpr UINT ID_OBJECT_COLOR = 178;
constexpr UINT ID_OBJECT_POINTS_COLOR = 258;
constexpr UINT ID_OBJECT_SHOW = 33307;
constexpr UINT ID_OBJECT_LOCK = 33308;
constexpr UINT ID_OBJECT_DELETE = 33309;
constexpr UINT ID_OBJECT_SHOW_TEXT = 33653;
// The image window's label for the selected implant.
constexpr UINT ID_IMPLANT_SHOW_TEXT = 33606;
constexpr UINT ID_OBJECT_INCREASE_SIZE = 32917;
constexpr UINT ID_OBJECT_DECREASE_SIZE = 32918;
constexpr UINT ID_OBJECT_TEXT_OUTLINE = 33361;
constexpr UINT ID_OBJECT_FONT = 33119;
constexpr UINT ID_TEXT_ALIGN_LEFT = 33247;
constexpr UINT ID_TEXT_ALIGN_CENTER = 33248;
constexpr UINT ID_TEXT_ALIGN_RIGHT = 33249;
constexpr UINT ID_OBJECT_PROPERTIES = 33300;
constexpr UINT ID_TUBE_REMOVE_CONTROL_POINT = 33187;
constexpr UINT ID_TUBE_INSERT_CONTROL_POINT = 33188;
constexpr UINT ID_TUBE_EDIT_CONTROL_POINT = 33288;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;

class CMenu {
 public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  // The menu resource of that id, or null when there is none.
  static std::unique_ptr<CMenu> LoadMenu(UINT nIDResource);

  void AppendMenu(UINT nID, const std::wstring& text);
  // An item before the position (at the end for a position past it).
  void InsertMenu(int nPos, UINT nID, const std::wstring& text);
  CMenu* AppendPopup(const std::wstring& text);

  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  // The command id at the position; 0xFFFFFFFF for a popup or a position out of range.
  UINT GetMenuItemID(int nPos) const;
  std::wstring GetMenuString(int nPos) const;
  CMenu* GetSubMenu(int nPos) const;
  // TRUE when an item was removed (by command: the first item with that id, popups searched).
  BOOL RemoveMenu(UINT nPosition, UINT nFlags);
  // The texts of the items, popups included, in order.
  std::vector<std::wstring> GetItemTexts() const;

 private:
  struct Item {
    UINT id = 0;
    std::wstring text;
    std::unique_ptr<CMenu> popup;
  };
  std::vector<Item> m_items;
};
