// CShortcutPaneReconstruction: the reconstruction category (the main frame keeps it but never
// creates it): one item that cannot be collapsed.
#pragma once
#include "viewer/shell/QVXKShortcutBarPane.h"

class CShortcutPaneReconstruction : public CQVXKShortcutBarPane {
 public:
  using CQVXKShortcutBarPane::Create;
  bool Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext) override;

  CWnd* m_pZRKDView = nullptr;
};
