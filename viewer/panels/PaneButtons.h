// What the shortcut bar's button panes share: a button row of the table (id, dialog text, place in
// dialog units, tooltip string and text, theme icon, fallback bitmap), its creation and icon, the buttons
// kept at their distance from the pane's right edge when it resizes, the drop-down popup of a main
// window gallery, and the synchronous command to the main window. Internal to the panels.
#pragma once
#include <string>
#include <vector>

#include "platform/uikit/XTPButton.h"

class CBaseFormView;
class QAbstractButton;

struct PaneButton {
  UINT id;
  const wchar_t* text;
  int x, y;                // final place, dialog units
  UINT tip;                // string id of the tooltip (the command sent, for most)
  const wchar_t* tipText;  // its text
  const wchar_t* icon;     // theme icon
  int iconSize;            // 0: the icon's own size
  UINT bitmap;             // without a theme; 0: the button keeps its text
};

namespace panebuttons {

// The button (31 x 27 dialog units) at its place with its tooltip.
void Create(CBaseFormView& view, CXTPButton& button, const PaneButton& spec);
// The theme icon (the text cleared), else the bitmap at 32 x 32 (the text cleared), else nothing.
void SetIcon(CXTPButton& button, const PaneButton& spec);
// Sends the command to the application's main window, answering its result (0 without one).
LRESULT SendCommand(UINT nCommand);
// Remembers each button's distance from the right edge of a pane of the template width (dialog
// units), and puts them back at it for a pane cx pixels wide.
class RightAnchor {
 public:
  void Add(CBaseFormView& view, CXTPButton& button, int templateWidth);
  void Apply(int cx);

 private:
  struct Item {
    CXTPButton* button;
    int fromRight;
    int top;
  };
  std::vector<Item> m_items;
};
// The items of the main window's gallery as a popup under the button; the chosen item's command
// goes to the main window. Answers the command, 0 for none.
UINT TrackGalleryPopup(UINT nGalleryID, QAbstractButton* pButton);

}  // namespace panebuttons
