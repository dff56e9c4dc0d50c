/*
 * Builds the pop-up as a tree of command ids and labels, in the order of the calls. AddItems fills
 * the root menu and the submenus alike, so a popup made by AppendPopup is handed straight on. The
 * caller owns the returned tree. A separate predicate reads the document and its view settings and
 * does not touch the menu.
 */
#include "viewer/xyz/XYZContextMenu.h"

#include <initializer_list>
#include <utility>

#include "viewer/document/SellanDoc.h"

namespace {

void AddItems(CMenu& menu, std::initializer_list<std::pair<UINT, const wchar_t*>> items) {
  for (const auto& [id, text] : items) menu.AppendMenu(id, text);
}

}  // namespace

std::unique_ptr<CMenu> MakeXYZContextMenu(bool bHU) {
  auto menu = std::make_unique<CMenu>();
  menu->AppendMenu(33132, L"Copy All Images");
  if (bHU) {
    AddItems(*menu->AppendPopup(L"Contrast && Color Presets"),
             {{33647, L"&New..."}, {33668, L"<< Presets >>"}, {584, L"&Auto"}, {585, L"&Reset"}});
  } else {
    // The shorter popup keeps the two commands it shares with the longer one, under the same ids
    // 584 and 585.
    AddItems(*menu->AppendPopup(L"Contrast"), {{584, L"&Auto"}, {585, L"&Reset"}});
  }
  AddItems(*menu, {{33226, L"Save"}, {33227, L"Export"}});
  AddItems(*menu->AppendPopup(L"&Data set"), {{33619, L"&New\tCtrl+N"},
                                             {33618, L"<<Dataset Gallery>>"},
                                             {57601, L"&Open...\tCtrl+O"},
                                             {33731, L"&Save\tCtrl+S"},
                                             {57603, L"&Save...\tCtrl+Shift+S"},
                                             {33190, L"&Export..."}});
  const wchar_t* positions[] = {L"&None", L"Bottom &Left", L"Bottom &Right", L"&Top Left", L"To&p Right"};
  CMenu* ruler = menu->AppendPopup(L"R&uler Position");
  CMenu* indicator = menu->AppendPopup(L"&Orientation Indicator Position");
  // Entry i stands for the same place in both popups, so the ids must stay consecutive in the
  // order of positions: i = 2, Bottom Right, gives 33339 and 33612.
  for (UINT i = 0; i < 5; ++i) {
    ruler->AppendMenu(33337 + i, positions[i]);
    indicator->AppendMenu(33610 + i, positions[i]);
  }
  AddItems(*menu->AppendPopup(L"Add Implant"), {{33643, L"<<Implant Favourites Gallery>>"}, {33642, L"Select..."}});
  AddItems(*menu->AppendPopup(L"Thickness"), {{33621, L"<<Thickness Gallery>>"}, {33624, L"Custom..."}});
  menu->AppendMenu(33262, L"Undo Last Carve");
  AddItems(*menu->AppendPopup(L"P&anels"), {{33018, L"&Histogram"}, {33344, L"&Tools"}});
  menu->AppendMenu(59393, L"&Status bar");
  return menu;
}

bool CanOpenAnotherDataSet(const CSellanDoc& doc) {
  return doc.m_bShowVolumeHierarchy && doc.GetViewSettings().bAllowChangeRootFolder;
}
