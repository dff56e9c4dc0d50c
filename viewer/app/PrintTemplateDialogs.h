// The document's print-template picker: the template dialog (dialog 432) over the main window,
// modal. OK hands back the chosen template; Cancel leaves the caller's path as it was.
// User-interface thread only.
#pragma once
#include "viewer/document/PrintHandOver.h"

class CWnd;

class CPrintTemplateDialogs : public IPrintTemplateDialog {
 public:
  void SetParent(CWnd* pParent) { m_pParent = pParent; }
  bool ChooseTemplate(std::wstring& strTemplatePath) override;

 private:
  CWnd* m_pParent = nullptr;
};
