#include "viewer/document/DocumentBase.h"

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

IMPLEMENT_DYNCREATE(CDocumentBase, CDocument)

namespace {
constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
}

CDocumentBase::CDocumentBase() {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::CDocumentBase()");
  m_dtLoaded = QDateTime::currentDateTime();
  m_dtLoaded.setTime(QTime(m_dtLoaded.time().hour(), m_dtLoaded.time().minute(), m_dtLoaded.time().second()));
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, kSettingsKey);
  const CRegistryEx user(HKEY_CURRENT_USER, kSettingsKey);
  m_bZoomReconstructionMode =
      user.ReadDWord(L"bZoomReconstructionMode", machine.ReadDWord(L"bZoomReconstructionMode", TRUE)) != 0 ? TRUE
                                                                                                         : FALSE;
}

CDocumentBase::~CDocumentBase() = default;

void CDocumentBase::DeleteContents() { m_bVolumeLoaded = FALSE; }

void CDocumentBase::LoadRegistrySettings() {
  m_bFixedScale = FALSE;
  const CRegistryEx settings(HKEY_CURRENT_USER, kSettingsKey);
  if (!settings.IsOpen()) return;
  m_bFixedScale = settings.ReadDWord(L"bFixedScale", FALSE) != 0 ? TRUE : FALSE;
  m_bShowRulers = settings.ReadDWord(L"bShowRulers", static_cast<DWORD>(m_bShowRulers)) != 0 ? TRUE : FALSE;
}

BOOL CDocumentBase::LoadNEXAContrastSettings() {
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::LoadNEXAContrastSettings bValid = %d", m_hostContrast.iValid);
  if (m_hostContrast.iValid == 0) return FALSE;
  m_appliedHostContrast = m_hostContrast;
  return TRUE;
}

BOOL CDocumentBase::ConnectDataService(const std::string& strUri) {
  if (m_pDataClient) return TRUE;
  if (strUri.empty()) return FALSE;
  std::unique_ptr<IDataClient> pClient = MakeDataClient(plat::FromUtf8(strUri));
  if (!pClient || !pClient->IsReady()) return FALSE;
  m_pDataClient = std::move(pClient);
  return TRUE;
}

std::wstring CDocumentBase::OwnCTTaskData(const std::wstring& strCTTaskID) {
  CSmartLog_ log(0, L"UXm9| OwnCTTaskData(lpszCTTaskID = %ls)", strCTTaskID.c_str());
  if (!m_pDataClient) return {};
  return m_pDataClient->OwnCtTaskData(plat::ToUtf8(strCTTaskID));
}

BOOL CDocumentBase::AbandonCurrentCTTaskData() {
  CSmartLog_ log(0, L"1dGZ| CDocumentBase::AbandonCurrentCTTaskData()");
  if (!m_pDataClient) return TRUE;
  return m_pDataClient->AbandonCtTaskData(plat::ToUtf8(m_szCTTaskID)) ? TRUE : FALSE;
}

std::wstring CDocumentBase::GetCommandLineFolder(const std::vector<std::wstring>& arguments) {
  if (arguments.size() < 2) return {};
  std::wstring folder = arguments[1];
  while (!folder.empty() && folder.back() == L'"') folder.pop_back();
  return !folder.empty() && plat::IsDirectory(folder) ? folder : std::wstring();
}
