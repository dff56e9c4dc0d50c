// Saving the viewing state from the framework's save chain.
#include <unistd.h>

#include <QDateTime>

#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"

namespace {

const plat::ui::NeutralTexts kSaveTexts{
    {26008, L"Cannot save file %1\n because it is marked as Read only.\nPlease change the file permissions."},
    {612, L"Failed to save the current state because there is no write permission. "},
};

// "<name>_%Y/%m/%d(%a)%H:%M:%S" of the local time now, with English day names.
std::wstring EntryNameNow(const std::wstring& strName) {
  static const wchar_t* const kDays[] = {L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat", L"Sun"};
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  return plat::FormatText(L"%ls_%04d/%02d/%02d(%ls)%02d:%02d:%02d", strName.c_str(), d.year(), d.month(), d.day(),
                          kDays[(d.dayOfWeek() + 6) % 7], t.hour(), t.minute(), t.second());
}

}  // namespace

BOOL CSellanDoc::DoFileSave() {
  CSmartLog_ log(m_iLogChannel, L"HgC9| CSellanDoc::DoFileSave()");
  if (m_szVolumeFolder.empty()) {
    // No data set is shown: there is no state file to add to (never one in the working folder).
    log.LogFormatLineW(L"HgCa| No data set folder: nothing saved");
    return FALSE;
  }
  const std::wstring path = MakeDataSetFilePath(m_szVolumeFolder, m_szVolumeID, L".xml");
  if (plat::PathExists(path) && ::access(plat::ToUtf8(m_szVolumeFolder).c_str(), W_OK) != 0) {
    std::wstring text;
    plat::ui::LoadString(26008, text);
    const std::size_t at = text.find(L"%1");
    if (at != std::wstring::npos) text.replace(at, 2, path);
    AfxMessageBox(text, MB_ICONWARNING);
    return FALSE;
  }
  // The save dialog is not built: the entry takes the name the dialog proposes by default.
  if (!WriteXMLFile(path, EntryNameNow(L"SLNR"))) {
    std::wstring text;
    plat::ui::LoadString(612, text);
    AfxMessageBox(text, MB_ICONWARNING);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}
