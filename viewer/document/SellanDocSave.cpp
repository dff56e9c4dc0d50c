// Saving the viewing state: the framework's save chain, the quick save, the host's variant with a
// thumbnail, and the prompt for a changed density calibration.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>

#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/EntryNames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/shell/MainTabDocument.h"

namespace {

// DoFileSave puts the state file's path in place of the %1 in text 26008. Text 148 is the name
// that QuickSaveName falls back on.
const plat::ui::NeutralTexts kSaveTexts{
    {26008, L"Cannot save file %1\n because it is marked as Read only.\nPlease change the file permissions."},
    {612, L"Failed to save the current state because there is no write permission. "},
    {148, L"SLNR"},
    {300, L"Failed to save the current state."},
    {496, L"Unable to save data at this time.\nThe Voxa data file is currently in use by another user."},
    {545, L"Create a new volume with the modified hounsfield unit offset?"},
};

using plat::ui::Text;

}  // namespace

// A time source that has been set replaces the system clock for the saved names, which take the
// time from here.
std::tm CSellanDoc::LocalNow() const { return m_localTimeSource ? m_localTimeSource() : plat::GetLocalTime().tm; }

std::wstring CSellanDoc::QuickSaveName() const {
  const std::wstring name = ExpandNow14(m_strQuickStateSaveName, LocalNow());
  return name.empty() ? Text(148) : name;
}

// Views that implement ICanSaveView can veto the save, and one veto is enough. Other views have no
// say.
BOOL CSellanDoc::CanSaveDataset() {
  CSmartLog_ log(m_iLogChannel, L"3sQq| CSellanDoc::CanSaveDataset()");
  if (!m_bVolumeLoaded) return FALSE;
  for (plat::ui::IDocumentView* pView : GetViews())
    if (const auto* pSaveable = dynamic_cast<const ICanSaveView*>(pView); pSaveable && !pSaveable->CanSaveImage())
      return FALSE;
  return TRUE;
}

BOOL CSellanDoc::DoFileSave() {
  CSmartLog_ log(m_iLogChannel, L"HgC9| CSellanDoc::DoFileSave()");
  if (m_szVolumeFolder.empty()) {
    // No data set is shown: there is no state file to add to (never one in the working folder).
    log.LogFormatLineW(L"HgCa| No data set folder: nothing saved");
    return FALSE;
  }
  const std::wstring path = DataSetStateFilePath(m_szVolumeFolder, m_szVolumeID);
  // The folder's read-only attribute: no write permission bit at all (so it holds for root too).
  unsigned permissions = 0;
  // The mask 0222 covers the write bits of owner, group and others: mode 0555 leaves 0 and counts
  // as read-only, 0755 leaves 0200 and does not. If the permissions cannot be read, the folder
  // counts as writable.
  const bool bReadOnlyFolder = plat::GetPermissions(m_szVolumeFolder, permissions) && (permissions & 0222) == 0;
  // The message is meant for an existing state file. Without one the save goes ahead and reports
  // its own failure.
  if (plat::PathExists(path) && bReadOnlyFolder) {
    std::wstring text = Text(26008);
    const std::size_t at = text.find(L"%1");
    if (at != std::wstring::npos) text.replace(at, 2, path);
    AfxMessageBox(text, MB_ICONWARNING);
    return FALSE;
  }
  return DoSave(path, FALSE);
}

BOOL CSellanDoc::DoSave(const std::wstring& strPathName, BOOL bReplace) {
  CSmartLog_ log(m_iLogChannel, L"ASfU| CSellanDoc::DoSave(lpszPathName = %ls, bReplace = %d)", strPathName.c_str(),
                 bReplace);
  return OnSaveDocument(strPathName);
}

BOOL CSellanDoc::OnSaveDocument(const std::wstring& strPathName) {
  CSmartLog_ log(m_iLogChannel, L"4e3f| CSellanDoc::OnSaveDocument(lpszPathName = %ls)", strPathName.c_str());
  log.LogFormatLineW(L"e5GY| strQuickSave = \"%ls\"", m_strQuickStateSaveName.c_str());
  std::wstring name;
  // The user gets the expanded quick-save name as a proposal. Cancelling returns FALSE without a
  // message, as does a missing dialog service.
  if (!m_pDataSetDialogs || !m_pDataSetDialogs->AskDataSetName(ExpandNow14(m_strQuickStateSaveName, LocalNow()), name))
    return FALSE;
  const BOOL bSaved = SaveState(strPathName, name);
  if (!bSaved) AfxMessageBox(Text(612), MB_ICONWARNING);
  return bSaved;
}

// Saves to the same state file as DoFileSave but asks for no name: the entry's name is built from
// the quick-save setting and the current time.
void CSellanDoc::OnFileQuicksave() {
  CSmartLog_ log(m_iLogChannel, L"4e3e| CSellanDoc::OnFileQuicksave()");
  log.LogFormatLineW(L"e5GY| strQuickSave = \"%ls\"", m_strQuickStateSaveName.c_str());
  // No data set shown: no state file to write (never one in the working folder).
  const BOOL bSaved = !m_szVolumeFolder.empty() &&
                      SaveState(DataSetStateFilePath(m_szVolumeFolder, m_szVolumeID),
                                FormatStatusEntryName(QuickSaveName(), LocalNow()));
  if (!bSaved) AfxMessageBox(Text(300), MB_ICONERROR);
}

// Returns the path of the written bitmap, or an empty text when the view is missing, gives no
// image or the file cannot be saved. An empty result is no error for the callers, which have
// written the state by then.
std::wstring CSellanDoc::WriteStateThumbnail() {
  auto* pView = dynamic_cast<IReportBitmapView*>(FindViewOfClassName("CXYZView"));
  if (!pView) return {};
  const IMainTabLayouts* pTabView = GetTabLayouts();
  const int iLayout = pTabView ? pTabView->GetCurrentLayout() : 0;
  const bool bStillView = GetCurveStateRecords(SLNR_CURVE_ID).curve.m_iCrossSectionVersion == 1;
  QImage image;
  // Layouts 1 and 2 have pictures of their own only while the cross-section version is 1.
  // Otherwise they fall through to the XYZ view, like every layout not named here.
  if (iLayout == 1 && bStillView) image = pView->GetSellanViewBitmap();
  else if (iLayout == 2 && bStillView) image = pView->GetDualSLNRViewBitmap();
  else if (iLayout == 3 && pTabView) image = pTabView->GetAirwayViewHBITMAP();
  else image = pView->GetXYZViewBitmap();
  if (image.isNull()) return {};
  // The name is built from the load time and not from the time of saving: a set loaded on 15 March
  // 2024 at 09:05 gives XYZThumbnail_20240315_0905.bmp. Saving again writes to the same file.
  const QDate d = m_dtLoaded.date();
  const QTime t = m_dtLoaded.time();
  // In the temporary folder, whether or not its setting ends with a separator.
  const std::wstring path = plat::JoinPath(GetAppTempFolder(), plat::FormatText(L"XYZThumbnail_%04d%02d%02d_%02d%02d.bmp",
                                                                                d.year(), d.month(), d.day(), t.hour(),
                                                                                t.minute()));
  return image.save(QString::fromStdWString(path), "BMP") ? path : std::wstring();
}

// The order matters: own the task, write the file, give the task up, then tell the host. Each
// early return comes before the modified flag is cleared, so after a failure the document still
// counts as changed.
BOOL CSellanDoc::SaveState(const std::wstring& strPathName, const std::wstring& strHeaderName) {
  CSmartLog_ log(m_iLogChannel, L"Hoj9| CSellanDoc::SaveState()");
  if (m_pDataClient) {
    // The task is owned before anything is written, so a task held elsewhere keeps its file.
    if (OwnCTTaskData(m_szCTTaskID).empty()) {
      log.LogFormatLineW(L"lwUs| Failed to OwnCTTaskData()");
      AfxMessageBox(Text(496), MB_OK);
      return FALSE;
    }
  }
  if (!WriteXMLFile(strPathName, strHeaderName)) return FALSE;
  if (m_pHostLink && !m_pHostLink->IsStandAlone() && FindViewOfClassName("CXYZView")) {
    // The task is given up only after the file is written, so it is held during the write. A
    // failure here is logged and does not undo the save.
    if (m_pDataClient)
      log.LogFormatLineW(CDocumentBase::AbandonCurrentCTTaskData() ? L"lwQc| Succeed to Abandon" : L"qAkc| Failed to Abandon");
    const std::wstring thumbnail = WriteStateThumbnail();
    // Without a picture the host gets no notification, although the state itself is saved.
    if (!thumbnail.empty())
      m_pHostLink->FireStatusSaved(thumbnail, GetCurrentStatusUID(), m_szPatientID, m_szVolumeID,
                                   m_szCTTaskID);
  }
  SetModifiedFlag(FALSE);
  NotifyDataSetsChanged();
  return TRUE;
}

// The variant for a caller that wants the picture's path. It neither owns a task nor notifies the
// host. The result tells only whether the state was written, so strImagePath can be empty with
// TRUE.
BOOL CSellanDoc::SaveState(const std::wstring& strPathName, const std::wstring& strHeaderName, std::wstring& strImagePath) {
  CSmartLog_ log(m_iLogChannel, L"wMzl| CSellanDoc::SaveState(lpszPathName = %ls, lpszHeaderName = %ls)",
                 strPathName.c_str(), strHeaderName.c_str());
  strImagePath.clear();
  if (!WriteXMLFile(strPathName, strHeaderName)) return FALSE;
  strImagePath = WriteStateThumbnail();
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Returns the user's answer, or IDNO when there is nothing to ask. The snapshot holds the
// calibration as text from before the change, and an empty one means that no change is pending.
int CSellanDoc::SaveModifiedHU() {
  CSmartLog_ log(m_iLogChannel, L"BnGh| CSellanDoc::SaveModifiedHU()");
  if (m_strHounsfieldSnapshot.empty() || m_hounsfieldUnits == m_strHounsfieldSnapshot) {
    m_strHounsfieldSnapshot.clear();
    return IDNO;
  }
  const int iAnswer = AfxMessageBox(Text(545), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (iAnswer == IDYES) {
    // If SaveModified refuses, the snapshot and the reset request stay, so the question can come
    // up again.
    if (SaveModified()) {
      // The request is taken over and cleared before messages are processed, so code run from the
      // loop no longer finds it set. The host still gets the old value below.
      const BOOL bReset = m_hounsfieldUnits.bPendingResetRequest;
      m_hounsfieldUnits.bPendingResetRequest = FALSE;
      // Emptied first: a prompt re-entered from the queued messages below answers IDNO.
      m_strHounsfieldSnapshot.clear();
      QEventLoop loop;
      // Events are handled for five seconds, in turns of up to 50 ms, before the host receives the
      // coefficients. Any handler can run in this time, so the members passed below are read only
      // afterwards.
      const QDeadlineTimer deadline(5000);
      while (!deadline.hasExpired()) loop.processEvents(QEventLoop::AllEvents, 50);
      if (m_pHostLink)
        m_pHostLink->FireSaveV2HuCoefficients(m_szCTTaskID, m_szVolumeID, m_hounsfieldUnits.dSlope,
                                              m_hounsfieldUnits.dIntercept, bReset);
    }
  } else if (iAnswer == IDNO) {
    // Answering no restores the calibration from the snapshot. Cancelling changes neither, so the
    // next call asks again.
    m_hounsfieldUnits = CHounsfieldUnits(m_strHounsfieldSnapshot);
    m_strHounsfieldSnapshot.clear();
  }
  return iAnswer;
}
