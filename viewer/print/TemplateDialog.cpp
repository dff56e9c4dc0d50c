/*
 * Builds the picker's controls and layout in code, fills the category bar from the subfolders of
 * the templates folder and lets one category at a time fill the template list. Notifications come
 * in through OnCommand; a category click reloads the list, and a changed selection refreshes the
 * fields. The category bar, m_categories and m_categoryImages share one index, so they are rebuilt
 * together. m_strTemplatePath is both input and output, and its start value has to be used before
 * the first category is opened.
 */
#include "viewer/print/TemplateDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/Registry/RegistryEx.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/ResourceArt.h"

namespace {

constexpr UINT IDS_CATEGORY = 181;
constexpr UINT IDS_SELECT_TEMPLATE = 182;
constexpr UINT IDI_APPLICATION_ICON = 128;
constexpr UINT IDI_DEFAULT_CATEGORY = 434;
constexpr DWORD kMaxPath = 260;
constexpr wchar_t kCategoryIconFile[] = L"Index.bmp";  // string 180

const plat::ui::NeutralTexts kTexts{{IDS_CATEGORY, L"Category"}, {IDS_SELECT_TEMPLATE, L"Select Template - %1"}};

// The name without its extension (the part from the last '.' on).
std::wstring WithoutExtension(const std::wstring& name) {
  // Both "scan.tpl" and "scan" give "scan".
  const std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The category's icon: its "Index.bmp" (found without regard to case) as 32 x 32 with magenta
// transparent, else icon 434.
int AddCategoryIcon(CImageList& images, const std::wstring& folder) {
  for (const plat::FindEntry& entry : plat::ListDirectory(folder, kCategoryIconFile)) {
    // A folder that happens to bear the icon's name is passed over.
    if (entry.isDirectory) continue;
    QImage bitmap(QString::fromStdString(plat::ToNativePath(plat::JoinPath(folder, entry.name))));
    // A file that does not load as a picture ends the search and leads to the default icon below.
    if (bitmap.isNull()) break;
    // The picture is stretched to the square without keeping its proportions. Fast transformation
    // takes existing pixels instead of blending them, so magenta stays exactly the mask colour and
    // no tinted edge appears.
    bitmap = bitmap.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    return images.Add(bitmap, kMagenta);
  }
  return images.Add(uikit::LoadResourceIcon(IDI_DEFAULT_CATEGORY));
}

}  // namespace

std::wstring GetTemplatesFolder() {
  const CRegistryEx reg(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Varnel\\Settings");
  const std::wstring value = reg.ReadString(L"strTemplatesFolder", L"");
  if (value.empty()) return {};
  wchar_t buffer[kMaxPath] = {};
  // As with the Windows function of this name, the count includes the closing null: a result of
  // 260 just fits with 259 characters, and a larger one means that the buffer was too small.
  const DWORD needed = plat::ExpandEnvironmentStringsW(value.c_str(), buffer, kMaxPath);
  if (needed == 0 || needed > kMaxPath || buffer[0] == 0) return {};
  return plat::WithTrailingSeparator(buffer);
}

CTemplateDialog::CTemplateDialog(const std::wstring& strTemplatePath, const std::wstring& strComment, CWnd* pParent)
    : CDialog(IDD, pParent), m_strTemplatePath(strTemplatePath), m_strComment(strComment) {}

BOOL CTemplateDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  pDialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  pDialog->setWindowIcon(uikit::LoadResourceIcon(IDI_APPLICATION_ICON));
  pDialog->setWindowTitle(QStringLiteral("Select Template"));
  pDialog->setMinimumSize(705, 488);  // 470 x 300 dialog units

  // The controls must be created before the layout below, which takes their widgets. The
  // rectangles are only start sizes, since the layout then places the widgets.
  m_categoryBar.Create(RECT{0, 0, 120, 300}, this, IDC_CATEGORY_BAR);
  m_categoryBar.GetWidget()->setFixedWidth(150);  // grows in height only
  m_templateList.Create(RECT{0, 0, 400, 300}, this, IDC_TEMPLATE_LIST);
  m_templateLabel.Create(L"Template:", SS_LEFT, RECT{0, 0, 80, 20}, this, IDC_TEMPLATE_LABEL);
  m_commentsLabel.Create(L"Comments:", SS_LEFT, RECT{0, 0, 80, 20}, this, IDC_COMMENTS_LABEL);
  m_name.Create(ES_LEFT | ES_AUTOHSCROLL, RECT{0, 0, 300, 22}, this, IDC_TEMPLATE_NAME);
  m_comments.Create(ES_MULTILINE | ES_READONLY, RECT{0, 0, 300, 60}, this, IDC_COMMENTS);
  m_createdLabel.Create(L"Created:", SS_LEFT, RECT{0, 0, 70, 20}, this, IDC_CREATED_LABEL);
  m_modifiedLabel.Create(L"Modified:", SS_LEFT, RECT{0, 0, 70, 20}, this, IDC_MODIFIED_LABEL);
  m_created.Create(L"2006/00/00", SS_LEFT, RECT{0, 0, 90, 20}, this, IDC_CREATED);
  m_modified.Create(L"2006/00/00", SS_LEFT, RECT{0, 0, 90, 20}, this, IDC_MODIFIED);
  m_ok.Create(L"OK", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  m_cancel.Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDCANCEL);

  // The resizing rules as layout stretches: the bar grows in height, the list in both directions,
  // the fields move with the bottom and the edits grow in width; dates and buttons keep right.
  auto* pLayout = new QGridLayout(pDialog);
  // The bar spans rows 0 to 2 in column 0, and the list spans columns 1 to 4 in row 0.
  pLayout->addWidget(m_categoryBar.GetWidget(), 0, 0, 3, 1);
  pLayout->addWidget(m_templateList.GetWidget(), 0, 1, 1, 4);
  pLayout->addWidget(m_templateLabel.GetWidget(), 1, 1);
  pLayout->addWidget(m_name.GetWidget(), 1, 2);
  pLayout->addWidget(m_createdLabel.GetWidget(), 1, 3);
  pLayout->addWidget(m_created.GetWidget(), 1, 4);
  pLayout->addWidget(m_commentsLabel.GetWidget(), 2, 1, Qt::AlignTop);
  pLayout->addWidget(m_comments.GetWidget(), 2, 2);
  auto* pRight = new QVBoxLayout;
  auto* pModified = new QHBoxLayout;
  pModified->addWidget(m_modifiedLabel.GetWidget());
  pModified->addWidget(m_modified.GetWidget());
  pRight->addLayout(pModified);
  pRight->addStretch(1);
  auto* pButtons = new QHBoxLayout;
  pButtons->addWidget(m_ok.GetWidget());
  pButtons->addWidget(m_cancel.GetWidget());
  pRight->addLayout(pButtons);
  // Row 2, across columns 3 and 4: the modified date at the top, the buttons pushed to the bottom
  // by the stretch between them.
  pLayout->addLayout(pRight, 2, 3, 1, 2);
  // Row 0 and column 2 alone take extra space, so the list gets the added height and the two edits
  // the added width.
  pLayout->setRowStretch(0, 1);
  pLayout->setColumnStretch(2, 1);
  m_comments.GetWidget()->setMaximumHeight(64);

  // The order matters: FillCategories reads the folder, and SelectStartCategory needs the filled
  // categories.
  m_strTemplatesFolder = GetTemplatesFolder();
  FillCategories();
  SelectStartCategory();
  m_name.SetFocus();
  return FALSE;  // the focus is set
}

void CTemplateDialog::FillCategories() {
  m_categoryBar.RemoveFolder();
  m_categories.clear();
  // The old images go along with the old items, so that image indexes start at 0 again.
  m_categoryImages.DeleteImageList();
  m_categoryImages.Create(32, 32, ILC_COLOR24 | ILC_MASK, 0, 1);
  // Without a templates folder there are no categories (the working folder's are none of ours).
  if (m_strTemplatesFolder.empty()) return;
  for (const plat::FindEntry& entry : plat::ListDirectory(m_strTemplatesFolder, L"*")) {
    if (!entry.isDirectory || entry.name == L"." || entry.name == L"..") continue;
    // One image is added for each category name pushed, which is why the loop below can use the
    // position in m_categories as image index.
    AddCategoryIcon(m_categoryImages, m_strTemplatesFolder + entry.name);
    m_categories.push_back(entry.name);
  }
  // With no subfolder the bar gets no folder, its item count stays 0 and OnTemplateNameUpdate
  // keeps OK disabled.
  if (m_categories.empty()) return;
  // The list must be known before InsertItem, which takes the icon from it at that moment.
  m_categoryBar.SetImageList(&m_categoryImages);
  std::wstring caption;
  plat::ui::LoadString(IDS_CATEGORY, caption);
  m_categoryBar.AddFolder(caption);
  for (std::size_t i = 0; i < m_categories.size(); ++i) m_categoryBar.InsertItem(m_categories[i], static_cast<int>(i));
}

void CTemplateDialog::SelectStartCategory() {
  if (m_categories.empty()) {
    // No category is opened here, so the fields are put into their empty state directly.
    UpdateTemplateFields();
    return;
  }
  std::size_t chosen = 0;
  if (!m_strTemplatePath.empty()) {
    // For a start path ending in "Implant/scan.tpl" the folder part ends in "Implant", and that
    // name is compared with the categories. If none matches, chosen stays 0 and the first category
    // opens.
    const std::wstring category = plat::FileNameOf(plat::FolderOf(m_strTemplatePath));
    for (std::size_t i = 0; i < m_categories.size(); ++i)
      if (plat::CompareNoCase(m_categories[i], category) == 0) {
        chosen = i;
        break;
      }
  }
  // SetSelectedItem does not notify, so the click handler is called by hand to load the templates.
  m_categoryBar.SetSelectedItem(static_cast<int>(chosen));
  OnCategoryClick(OBN_XT_ITEMCLICK, m_categories[chosen]);
}

void CTemplateDialog::OnCategoryClick(UINT nCode, const std::wstring& strCategory) {
  if (nCode != OBN_XT_ITEMCLICK) return;
  // This replaces the caller's start path. The trailing separator is needed because OnOK simply
  // appends the file name.
  m_strTemplatePath = m_strTemplatesFolder + strCategory + plat::kPathSeparator;
  std::wstring caption;
  AfxFormatString1(caption, IDS_SELECT_TEMPLATE, strCategory.c_str());
  SetWindowText(caption);
  // SetFolder only stores the path; FillTemplates then reads it.
  m_templateList.SetFolder(m_strTemplatePath);
  m_templateList.FillTemplates();
  // The list is refilled with its signals blocked, so no selection change arrives and the fields
  // would still show a template of the former category.
  UpdateTemplateFields();
}

void CTemplateDialog::UpdateTemplateFields() {
  m_comments.SetReadOnly(TRUE);
  const int nItem = m_templateList.GetSelectedItem();
  if (nItem < 0) {
    m_name.SetWindowText(L"");
    m_comments.SetWindowText(L"");
    // Nothing is selected, so there is nothing to confirm until a name is typed or a template
    // chosen.
    m_ok.EnableWindow(FALSE);
    m_created.SetWindowText(L"");
    m_modified.SetWindowText(L"");
    return;
  }
  m_ok.EnableWindow(TRUE);
  m_name.SetWindowText(m_templateList.GetItemText(nItem));
  // The record is null when the file's summary information could not be read; the template stays
  // selectable and its comments and dates are shown empty.
  const CSummaryInfo* pSummary = m_templateList.GetItemSummary(nItem);
  m_comments.SetWindowText(pSummary ? pSummary->GetComments() : std::wstring());
  m_created.SetWindowText(pSummary ? pSummary->GetCreateDate() : std::wstring());
  m_modified.SetWindowText(pSummary ? pSummary->GetLastSaveDate() : std::wstring());
}

void CTemplateDialog::OnOK() {
  const std::wstring name = m_name.GetWindowText();
  // A name stays within the current category: separators never lead out of it.
  if (name.empty() || m_categories.empty() || name.find_first_of(L"/\\") != std::wstring::npos) {
    UpdateTemplateFields();
    return;
  }
  // A typed "scan" and a typed "scan.tpl" both become "scan.tpl".
  const std::wstring fileName = WithoutExtension(name) + kTemplateExtension;
  // The full path must stay below 260 characters, which leaves room for a closing null. A longer
  // one is treated like a file that was not found.
  if (m_strTemplatePath.size() + fileName.size() < kMaxPath) {
    // The folder is listed instead of testing one path, because the match ignores case and the
    // result takes the spelling found on disk.
    for (const plat::FindEntry& entry : plat::ListDirectory(m_strTemplatePath, L"*")) {
      if (entry.isDirectory || plat::CompareNoCase(entry.name, fileName) != 0) continue;
      // Changes the category folder into the full path of the file. It is done only on a match, so
      // a failed attempt leaves the folder intact for the next one.
      m_strTemplatePath += entry.name;
      m_strComment = m_comments.GetWindowText();
      EndDialog(IDOK);
      return;
    }
  }
  // No such template: the typed text gives way to the selected template's name, or to an empty
  // field when none is selected.
  UpdateTemplateFields();
}

void CTemplateDialog::OnCancel() {
  // An empty path tells the caller that nothing was chosen; the comment keeps the value it was
  // given.
  m_strTemplatePath.clear();
  EndDialog(IDCANCEL);
}

void CTemplateDialog::OnTemplateNameUpdate() {
  // Any typed name enables OK while there are categories. Whether the file exists is settled only
  // in OnOK.
  m_ok.EnableWindow(!m_name.GetWindowText().empty() && m_categoryBar.GetItemCount() > 0);
}

void CTemplateDialog::OnTemplateChanged() { UpdateTemplateFields(); }

void CTemplateDialog::OnTemplateDblClick() {
  // OnOK works from the name field, which the selection change has already filled.
  if (m_templateList.GetSelectedItem() >= 0) OnOK();
}

void CTemplateDialog::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // The list wraps its thumbnails by width, so they are laid out again after the base class has
  // handled the new size.
  m_templateList.Arrange();
}

BOOL CTemplateDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT nID = LOWORD(wParam);
  const UINT nCode = HIWORD(wParam);
  switch (nID) {
    case IDC_CATEGORY_BAR:
      // The code is passed on unchecked because OnCategoryClick filters it itself.
      OnCategoryClick(nCode, m_categoryBar.GetItemText(m_categoryBar.GetSelectedItem()));
      return TRUE;
    case IDC_TEMPLATE_NAME:
      // Other notifications of the edit are reported as unhandled.
      if (nCode != EN_CHANGE) return FALSE;
      OnTemplateNameUpdate();
      return TRUE;
    case IDC_TEMPLATE_LIST:
      if (nCode == LVN_ITEMCHANGED_CODE) OnTemplateChanged();
      else if (nCode == NM_DBLCLK_CODE) OnTemplateDblClick();
      return TRUE;
    default: return FALSE;
  }
}

BOOL CTemplateDialog::PreTranslateMessage(MSG* pMsg) {
  // The application's accelerators map Enter and Esc to commands this dialog does not handle.
  if (pMsg && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}
