// CShortcutPaneData: the "Data" category: the information view over the data view.
#pragma once
#include "viewer/shell/QVXKShortcutBarPane.h"

class CShortcutPaneData : public CQVXKShortcutBarPane {
 public:
  using CQVXKShortcutBarPane::Create;
  bool Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext) override;

  CWnd* m_pDataView = nullptr;
  CWnd* m_pInformationView = nullptr;
};
