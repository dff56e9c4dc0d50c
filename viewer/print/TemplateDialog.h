// CTemplateDialog: dialog 432 "Select Template", the print-template picker. The category bar lists
// the subfolders of the templates folder (GetTemplatesFolder), the list the ".tpl" templates of the
// chosen category with their thumbnails, and the fields the selected template's name, comments and
// dates. The template path runs through three states: the caller's starting template (its folder's
// last component picks the start category, else the first), the current category folder (with a
// trailing separator) while the dialog runs, and the chosen template file after OK (empty after
// Cancel). OK takes the typed name within the current category, its extension replaced by ".tpl",
// matched without regard to case; without such a file the dialog stays open. Enter and Esc neither
// confirm nor cancel (the application's accelerators take them); OK, Cancel and the close box do.
// User-interface thread; modal.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/Edit.h"
#include "platform/uikit/ImageList.h"
#include "viewer/print/TemplateCategoryBar.h"
#include "viewer/print/TemplateListCtrl.h"

// HKLM "SOFTWARE\Halvex\Varnel\Settings" "strTemplatesFolder" with environment variables expanded
// into at most 260 characters, with a trailing separator; empty when missing or too long.
std::wstring GetTemplatesFolder();

class CTemplateDialog : public CDialog {
 public:
  enum {
    IDD = 432,
    IDC_CATEGORY_BAR = 1111,
    IDC_TEMPLATE_LIST = 1112,
    IDC_TEMPLATE_LABEL = 1113,
    IDC_COMMENTS_LABEL = 1114,
    IDC_TEMPLATE_NAME = 1115,
    IDC_COMMENTS = 1116,
    IDC_CREATED_LABEL = 1117,
    IDC_MODIFIED_LABEL = 1118,
    IDC_CREATED = 1119,
    IDC_MODIFIED = 1120,
  };

  CTemplateDialog(const std::wstring& strTemplatePath, const std::wstring& strComment, CWnd* pParent = nullptr);

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnSize(UINT nType, int cx, int cy) override;
  // The category bar's notification: code 1 opens the category of that name; others are ignored.
  void OnCategoryClick(UINT nCode, const std::wstring& strCategory);
  void OnTemplateNameUpdate();
  void OnTemplateChanged();
  void OnTemplateDblClick();

  void FillCategories();
  void SelectStartCategory();
  void UpdateTemplateFields();

  const std::wstring& GetTemplatePath() const { return m_strTemplatePath; }
  const std::wstring& GetComment() const { return m_strComment; }
  const std::vector<std::wstring>& GetCategories() const { return m_categories; }
  const CImageList& GetCategoryImages() const { return m_categoryImages; }
  CTemplateCategoryBar& GetCategoryBar() { return m_categoryBar; }
  CTemplateListCtrl& GetTemplateList() { return m_templateList; }
  CEdit& GetTemplateNameEdit() { return m_name; }
  CEdit& GetCommentsEdit() { return m_comments; }
  CStatic& GetCreatedField() { return m_created; }
  CStatic& GetModifiedField() { return m_modified; }
  CButton& GetOkButton() { return m_ok; }

 private:
  std::wstring m_strTemplatePath;
  std::wstring m_strComment;
  std::wstring m_strTemplatesFolder;
  std::vector<std::wstring> m_categories;
  CImageList m_categoryImages;
  CTemplateCategoryBar m_categoryBar;
  CTemplateListCtrl m_templateList;
  CStatic m_templateLabel, m_commentsLabel, m_createdLabel, m_modifiedLabel, m_created, m_modified;
  CEdit m_name, m_comments;
  CButton m_ok, m_cancel;
};
