// The edit list box of the custom-menu dialogs: the kit's edit list box under the viewer's name.
#pragma once
#include "platform/uikit/EditListBox.h"

class CQVXKEditListBox : public CXTPEditListBox {
 public:
  CQVXKEditListBox() = default;
};
