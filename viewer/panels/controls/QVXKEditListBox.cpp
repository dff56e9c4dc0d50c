/*
 * Keeps one icon loader for the whole program and puts its icons on an edit list box's caption
 * buttons.
 */
#include "viewer/panels/controls/QVXKEditListBox.h"

#include <iterator>

namespace {
EditListIconLoader& Loader() {
  // Built on first use, so a loader can be installed even during static initialisation.
  static EditListIconLoader loader;
  return loader;
}
}  // namespace

void SetEditListIconLoader(EditListIconLoader loader) { Loader() = std::move(loader); }

const EditListIconLoader& GetEditListIconLoader() { return Loader(); }

void ApplyEditListThemeIcons(CXTPEditListBox& list, const EditListIconLoader& loader) {
  if (!loader) return;
  static constexpr UINT kIds[] = {XTP_IDC_LBOX_NEW, XTP_IDC_LBOX_DELETE, XTP_IDC_LBOX_UP, XTP_IDC_LBOX_DOWN};
  static constexpr const wchar_t* kNames[] = {L"Ravo_VOIListNew", L"Ravo_VOIListDelete", L"Ravo_VOIListMoveUp",
                                              L"Ravo_VOIListMoveDown"};
  // kIds and kNames are matched by index, so their order must agree.
  for (std::size_t i = 0; i < std::size(kIds); ++i) {
    CButton* pButton = list.GetToolbar().GetButton(kIds[i]);
    const QIcon icon = loader(kNames[i], 16);
    if (pButton && !icon.isNull()) pButton->SetIcon(icon);
  }
}
