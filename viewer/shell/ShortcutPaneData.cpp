/*
 * Builds the two-item category: both views are made first, so a failure returns before any item is
 * added.
 */
#include "viewer/shell/ShortcutPaneData.h"

#include "platform/ui/core/StringTable.h"

namespace {
const plat::ui::NeutralTexts kDataPaneTexts{{272, L"Information"}, {273, L"Data"}};
}

bool CShortcutPaneData::Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext) {
  if (!CQVXKShortcutBarPane::Create(caption, pBar, pContext)) return false;
  if (!(m_pDataView = CreatePaneView("CDataView", 59671))) return false;
  if (!(m_pInformationView = CreatePaneView("CInformationView", 59672))) return false;
  // At font height 16 this is 780 pixels, which makes the information item 1560.
  const int h = DialogUnitsToPixelsY(m_pDataView, 390);
  AddItem(Text(272), m_pInformationView, 2 * h);
  AddItem(Text(273), m_pDataView, h);
  FinishCreate();
  return true;
}
