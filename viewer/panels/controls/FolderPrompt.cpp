/*
 * Makes sure a target folder exists, asking before it creates one and reporting a failure.
 */
#include "viewer/panels/controls/FolderPrompt.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"

namespace {
const plat::ui::NeutralTexts kFolderPromptTexts{
    {490, L"The folder\r\n%1\r\ndoes not exist.\r\nWould you like to create it?"},
    {495, L"Failed to create\r\n%1"},
};
}  // namespace

BOOL ConfirmTargetFolder(const std::wstring& strFolder) {
  if (!strFolder.empty() && plat::IsDirectory(strFolder)) return TRUE;
  std::wstring text;
  AfxFormatString1(text, 490, strFolder.c_str());
  if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
  // An empty path skips creation and goes straight to the error message. The second IsDirectory
  // makes the folder on disk, not just the creation result, decide the answer.
  if (!strFolder.empty() && plat::CreateDirectories(strFolder) && plat::IsDirectory(strFolder)) return TRUE;
  AfxFormatString1(text, 495, strFolder.c_str());
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
  return FALSE;
}
