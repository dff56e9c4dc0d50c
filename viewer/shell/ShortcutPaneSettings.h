// CShortcutPaneSettings: the "Settings" category: volume-rendering and application settings.
#pragma once
#include "viewer/shell/QVXKShortcutBarPane.h"

class CShortcutPaneSettings : public CQVXKShortcutBarPane {
 public:
  using CQVXKShortcutBarPane::Create;
  // False when the base part or either view cannot be made; the pointer of a view made before that
  // stays set.
  bool Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext) override;

  CWnd* m_pApplicationSettingsView = nullptr;
  CWnd* m_pRavoSettingsView = nullptr;
};
