/*
 * The caller's path goes into the template dialog and is overwritten only after DoModal returns
 * IDOK.
 */
#include "viewer/app/PrintTemplateDialogs.h"

#include "viewer/print/TemplateDialog.h"

bool CPrintTemplateDialogs::ChooseTemplate(std::wstring& strTemplatePath) {
  CTemplateDialog dialog(strTemplatePath, std::wstring(), m_pParent);
  if (dialog.DoModal() != IDOK) return false;
  strTemplatePath = dialog.GetTemplatePath();
  return true;
}
