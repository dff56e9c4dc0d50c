// Printing: whether the current layout's images can go to the print application, and their
// hand-over as a print job; the CT-folder message.
#include <string_view>

#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/TempFolder.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/VarnelFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT IDS_PRINT_FAILED = 177;
constexpr int kToolModeZrkd = 8;
constexpr WPARAM kPrintPanel = 266;

const plat::ui::NeutralTexts kPrintTexts{{IDS_PRINT_FAILED, L"Failed to print data to the Varnel."}};

// Shared by all documents of the process. It is one of three signs that IsVarnelAvailable accepts,
// so FALSE here does not rule out printing.
BOOL g_bVarnelAvailable = FALSE;

// HKLM Settings "bRequirePatientForPrint", read on first use and kept for the process.
BOOL RequirePatientForPrint() {
  static const BOOL bRequire =
      CRegistryEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings").ReadDWord(L"bRequirePatientForPrint", TRUE) != 0
          ? TRUE
          : FALSE;
  return bRequire;
}

}  // namespace

// Probes the application's single-instance mutex without waiting. Getting the lock means nobody
// holds it, and it is released at once; an abandoned lock was left by an owner that ended. Only a
// timeout proves a running instance, so a failed wait counts as not running.
bool IsVarnelRunning() {
  plat::NamedMutex mutex(kVarnelSingleInstanceName);
  const plat::WaitResult result = mutex.Lock(0);
  if (result == plat::WaitResult::Acquired || result == plat::WaitResult::Abandoned) {
    mutex.Unlock();
    return false;
  }
  return result == plat::WaitResult::Timeout;
}

std::wstring GetVarnelProgramPath() {
  const std::wstring strPath = CRegistryEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\ZRK").ReadString(L"Varnel", L"");
  // Only an absolute path is accepted. The test for empty has to come first, as it guards the
  // access to the first character.
  if (strPath.empty() || strPath[0] != L'/') return {};
  if (!plat::IsRegularFile(strPath) || !plat::CanExecute(strPath)) return {};
  return strPath;
}

void DeleteFolderSilently(const std::wstring& strFolder) {
  if (strFolder.empty()) return;
  // Backslashes become slashes so that filename() finds the last component on this platform too.
  std::wstring separated = strFolder;
  for (wchar_t& c : separated)
    if (c == L'\\') c = L'/';
  const fs::path folder(plat::ToUtf8(separated));
  const std::string name = folder.filename().string();
  // Only folders named like a print job may go: Varnel or, for example, Varnel(2). This keeps a
  // wrong path from deleting other data. A path ending in a separator has an empty file name and
  // is left alone.
  const bool bJobName = name == "Varnel" || (name.rfind("Varnel(", 0) == 0 && name.back() == ')');
  std::error_code error;
  // A link in the folder's place is not followed (remove_all removes links, not their targets).
  if (!bJobName || fs::is_symlink(folder, error) || !fs::is_directory(folder, error)) return;
  fs::remove_all(folder, error);
}

void CSellanDoc::SetVarnelAvailable(BOOL bAvailable) { g_bVarnelAvailable = bAvailable; }
// Asked each time: a print application runs or the registry names its program.
BOOL CSellanDoc::IsVarnelAvailable() {
  // The tests run from cheap to costly and stop at the first that holds, so the registry is read
  // only when the flag and the mutex say no.
  return g_bVarnelAvailable || IsVarnelRunning() || !GetVarnelProgramPath().empty() ? TRUE : FALSE;
}

int CSellanDoc::GetCurrentLayoutTab() const {
  const IMainTabLayouts* pTabView = GetTabLayouts();
  return pTabView ? pTabView->GetCurrentLayout() : kNoLayoutTab;
}

// Goes from the general to the particular: a loaded volume and a print application, then the
// patient ID if the setting demands one, then the calculated curves and views of the current tab.
BOOL CSellanDoc::CanPrint() {
  CSmartLog_ log(m_iLogChannel, L"eJnw| CSellanDoc::CanPrint()");
  const BOOL bRequirePatient = RequirePatientForPrint();
  // Without a volume the application is not looked for, and the log then shows 0 for it.
  const BOOL bVarnel = m_bVolumeLoaded ? IsVarnelAvailable() : FALSE;
  if (!m_bVolumeLoaded || !bVarnel) {
    log.LogFormatLineW(L"z5ZR| volumeLoaded = %d", m_bVolumeLoaded);
    log.LogFormatLineW(L"WyNt| varnelAvailable = %d", bVarnel);
    return FALSE;
  }
  if (bRequirePatient && m_patientInformation.strPatientID.empty()) {
    log.LogFormatLineW(L"ua6e| bRequirePatientIDToPrint = %d", bRequirePatient);
    log.LogFormatLineW(L"gfCY| patient id is empty = %d", 1);
    return FALSE;
  }
  const int iTab = GetCurrentLayoutTab();
  log.LogFormatLineW(L"Twku| current view tab = %d", iTab);
  std::vector<const CCurveData*> curves;
  BOOL bFallback = FALSE;
  if (iTab == 1) {
    curves = {GetCurveData(SLNR_CURVE_ID)};
  } else if (iTab == 2) {
    curves = {GetCurveData(TMJ1_CURVE_ID), GetCurveData(TMJ2_CURVE_ID)};
    // Of the two curves on this tab one calculated curve is enough, and bFallback excuses the
    // other. On tab 1 it stays FALSE, so an uncalculated curve there forbids printing.
    for (const CCurveData* pCurve : curves)
      if (pCurve && pCurve->m_bCalculated) bFallback = TRUE;
  } else {
    // The remaining tabs, including the case of no tab view, depend on no curve.
    return TRUE;
  }
  BOOL bResult = TRUE;
  for (const CCurveData* pCurve : curves) {
    if (!bResult) break;
    if (!pCurve || !pCurve->m_bCalculated) {
      bResult = bResult && bFallback;
      continue;
    }
    // Every printable view of a calculated curve has to agree. After the first refusal the others
    // are no longer asked.
    for (CCmdTarget* pView : pCurve->GetViews())
      if (const auto* pPrintable = dynamic_cast<const IPrintableView*>(pView))
        bResult = bResult && pPrintable->CanPrint();
  }
  return bResult;
}

void CSellanDoc::OnVarnel(HWND hWndVarnel) {
  CSmartLog_ log(m_iLogChannel, L"E0yx| CSellanDoc::OnVarnel()");
  std::wstring failed;
  plat::ui::LoadString(IDS_PRINT_FAILED, failed);
  std::unique_ptr<IVarnelJob> pJob =
      m_varnelJobFactory ? m_varnelJobFactory(m_patientInformation, GetAppTempFolder(), m_strVarnelTemplate) : nullptr;
  if (!pJob) {
    log.LogFormatLineW(L"E0yz| No print job");
    AfxMessageBox(failed, MB_ICONERROR);
    return;
  }
  // The rulers are hidden while the views add their images. There must be no return between here
  // and the call that restores them, or they would stay hidden.
  const BOOL bShowRulers = GetShowRulers();
  SetShowRulers(FALSE);

  std::vector<const CCurveData*> curves;
  const int iTab = GetCurrentLayoutTab();
  if (iTab == 1) {
    curves = {GetCurveData(SLNR_CURVE_ID)};
  } else if (iTab == 2) {
    curves = {GetCurveData(TMJ1_CURVE_ID), GetCurveData(TMJ2_CURVE_ID)};
  } else if (CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images").ReadDWord(L"bPrintAxialImage", TRUE)) {
    // Outside tabs 1 and 2 just the first calculated curve in this order is printed, and only if
    // the user's setting allows it.
    for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
      if (const CCurveData* pCurve = GetCurveData(key); pCurve && pCurve->m_bCalculated) {
        curves = {pCurve};
        break;
      }
  }
  // Added first and on every tab, so its images lead the job.
  if (auto* pXYZView = dynamic_cast<IPrintableView*>(FindViewOfClassName("CXYZView"))) pXYZView->AddPrintImages(*pJob);
  if (iTab == 3)  // the airway page: its shown views
    for (plat::ui::IDocumentView* pView : GetViews()) {
      auto* pWnd = dynamic_cast<CWnd*>(pView);
      const CRuntimeClass* pClass = pWnd ? pWnd->GetRuntimeClass() : nullptr;
      auto* pPrintable = dynamic_cast<IPrintableView*>(pView);
      if (pPrintable && pClass && std::string_view(pClass->m_lpszClassName).starts_with("CAirway") &&
          pWnd->IsWindowVisible())
        pPrintable->AddPrintImages(*pJob);
    }
  for (const CCurveData* pCurve : curves) {
    if (!pCurve || !pCurve->m_bCalculated) continue;
    for (CCmdTarget* pView : pCurve->GetViews())
      if (auto* pPrintable = dynamic_cast<IPrintableView*>(pView)) pPrintable->AddPrintImages(*pJob);
  }
  SetShowRulers(bShowRulers);

  // Nothing is sent unless the files were written. When either step fails, the job's folder is
  // removed before the message appears; after a success it stays.
  if (!pJob->WriteXmlFiles() || !pJob->SendToVarnel(hWndVarnel)) {
    log.LogFormatLineW(L"E0yy| The hand-over failed");
    DeleteFolderSilently(pJob->GetFolder());
    AfxMessageBox(failed, MB_ICONERROR);
  }
}

BOOL CSellanDoc::SelectPrintTemplate(std::wstring& strTemplate) {
  return m_pPrintTemplateDialog && m_pPrintTemplateDialog->ChooseTemplate(strTemplate) ? TRUE : FALSE;
}

BOOL CSellanDoc::ChooseVarnelTemplate() {
  // The dialog works on a copy, so a cancelled choice keeps the previous template.
  std::wstring strTemplate = m_strPrintTemplatePath;
  if (!SelectPrintTemplate(strTemplate)) return FALSE;
  m_strPrintTemplatePath = strTemplate;
  return TRUE;
}

void CSellanDoc::OnPrint() {
  // The mode is tested before SetToolMode asks for another one.
  if (m_iToolMode == kToolModeZrkd && m_pMainWnd) m_pMainWnd->SendMessage(WMU_SHOW_PANEL, kPrintPanel, 0);
  SetToolMode(1, FALSE);
  std::wstring strTemplate = m_strVarnelTemplate;
  if (!SelectPrintTemplate(strTemplate)) return;
  // Has to be stored before OnVarnel, which passes this member to the job factory.
  m_strVarnelTemplate = strTemplate;
  OnVarnel(nullptr);
}

void CSellanDoc::OnShowCTFolder() {
  if (!m_bVolumeLoaded) return;
  if (plat::ui::IMessageBoxService* pService = plat::ui::GetMessageBoxService())
    pService->Show({L"CT Folder: " + m_szVolumeFolder, L"CT Task Folder", MB_OK, 0});
}

// Runs the whole check for each update of the command, so CanPrint must stay quick and must not
// show messages.
void CSellanDoc::OnUpdatePrint(CCmdUI* pCmdUI) { pCmdUI->Enable(CanPrint()); }

