// The edit list box of the custom-menu dialogs: the kit's edit list box under the viewer's name.
// Its caption bar's four buttons (New, Delete, Move Up, Move Down) can take the theme's icons
// "Ravo_VOIListNew", "Ravo_VOIListDelete", "Ravo_VOIListMoveUp" and "Ravo_VOIListMoveDown" at
// 16 x 16; a button whose icon the loader does not give keeps the kit's image. The program
// installs the theme's icon loader (SetEditListIconLoader); without one nothing changes.
// User-interface thread only.
#pragma once
#include <QIcon>
#include <functional>
#include <string>

#include "platform/uikit/EditListBox.h"

class CQVXKEditListBox : public CXTPEditListBox {
 public:
  CQVXKEditListBox() = default;
};

using EditListIconLoader = std::function<QIcon(const std::wstring& name, int size)>;
void SetEditListIconLoader(EditListIconLoader loader);
const EditListIconLoader& GetEditListIconLoader();
// The four buttons' icons from the loader (the installed one when none is given).
void ApplyEditListThemeIcons(CXTPEditListBox& list, const EditListIconLoader& loader = GetEditListIconLoader());
