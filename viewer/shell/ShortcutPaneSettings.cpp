/*
 * Builds the two settings items once both views exist, sizing both from the volume-rendering
 * view's font.
 */
#include "viewer/shell/ShortcutPaneSettings.h"

#include "platform/ui/core/StringTable.h"

namespace {
const plat::ui::NeutralTexts kSettingsPaneTexts{{268, L"Volume Rendering Settings"}, {306, L"Application Settings"}};
}

bool CShortcutPaneSettings::Create(const std::wstring& caption, CXTPShortcutBar* pBar,
                                   const CPaneCreateContext* pContext) {
  if (!CQVXKShortcutBarPane::Create(caption, pBar, pContext)) return false;
  if (!(m_pRavoSettingsView = CreatePaneView("CRavoSettingsView", 59673))) return false;
  if (!(m_pApplicationSettingsView = CreatePaneView("CApplicationSettingsView", 59667))) return false;
  const int h = DialogUnitsToPixelsY(m_pRavoSettingsView, 174);
  AddItem(Text(268), m_pRavoSettingsView, h);
  // A tenth taller than the first item, with the fraction cut off: at font height 16, h is 348 and
  // this one 382.
  AddItem(Text(306), m_pApplicationSettingsView, static_cast<int>(1.1 * h));
  // The settings grid grows into the pane's height below it.
  SetLastItemFillsPane(true);
  FinishCreate();
  return true;
}
