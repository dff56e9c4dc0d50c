/*
 * Builds a category of one item, made only after its view exists.
 */
#include "viewer/shell/ShortcutPaneReconstruction.h"

#include "platform/ui/core/StringTable.h"

namespace {
const plat::ui::NeutralTexts kReconstructionPaneTexts{{310, L"Reconstruct Volume"}};
}

bool CShortcutPaneReconstruction::Create(const std::wstring& caption, CXTPShortcutBar* pBar,
                                         const CPaneCreateContext* pContext) {
  if (!CQVXKShortcutBarPane::Create(caption, pBar, pContext)) return false;
  if (!(m_pZRKDView = CreatePaneView("CZRKDView", 59669))) return false;
  // The new item is used straight away to switch off collapsing, so it stays open at its 180
  // dialog units.
  AddItem(Text(310), m_pZRKDView, DialogUnitsToPixelsY(m_pZRKDView, 180))->SetExpandable(false);
  FinishCreate();
  return true;
}
