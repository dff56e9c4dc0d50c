/*
 * Holds the state that a document has before any particular volume: templates of the drawing
 * tools, user settings, host contrast and the connection to the data service. One table of tools
 * drives both the constructor, which creates the templates, and LoadRegistrySettings, which fills
 * them, so the two stay in step. Carving, tube and window steps come from a source function shared
 * by the whole program and guarded by a mutex. The data service calls work only after
 * ConnectDataService has stored a client, and each has a defined answer without one.
 */
#include "viewer/document/DocumentBase.h"

#include <mutex>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/RuntimeClass.h"
#include "viewer/core/FeatureSet.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/model/Angle.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/AnnotationArrow.h"
#include "viewer/model/AnnotationEllipse.h"
#include "viewer/model/AnnotationLine.h"
#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/FreeHandLine.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/LineProfile.h"

// Lets the framework create the document from its runtime class, which requires the constructor
// without arguments.
IMPLEMENT_DYNCREATE(CDocumentBase, CDocument)

namespace {
// The same path is read under the machine and the user root.
constexpr const wchar_t* kBaseSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// Guards the function object below, which is replaced and copied but never called while the lock
// is held.
std::mutex g_toolSettingsMutex;
std::function<CToolSettings()> g_toolSettingsSource;

// The drawing tools with the key of their settings (HKCU). The implant and the nerve canal belong to
// the overlay library and are made by class name; a program without it has no such templates.
struct ToolTemplate {
  // Also the key under which the template is stored and found, so it must be unique in the table.
  const wchar_t* lpszClassName;
  const wchar_t* lpszSubKey;
  C3DObjectBase* (*pfnCreate)();
};
template <class T>
C3DObjectBase* MakeTemplate() {
  return new T;
}
// The airway box template has no plane and no document of its own.
C3DObjectBase* MakeAirwayTemplate() {
  return new CAnnotationAirway(C3DVectorD(0, 0, 1), C3DVectorD(), L"", L"", nullptr);
}
// Creates an object through the runtime class registry, so this library needs no link to the
// class. The answer is null when no such class exists or when it is not a 3D object, and the
// caller owns what it gets.
C3DObjectBase* MakeByClassName(const char* lpszClassName) {
  CObject* pObject = CRuntimeClass::CreateObject(lpszClassName);
  auto* pTemplate = dynamic_cast<C3DObjectBase*>(pObject);
  // An object of the wrong kind would have no owner. When nothing was created the pointer is null
  // and delete does nothing.
  if (!pTemplate) delete pObject;
  return pTemplate;
}
C3DObjectBase* MakeImplantTemplate() { return MakeByClassName("CImplantOverlay"); }
C3DObjectBase* MakeTubeTemplate() { return MakeByClassName("CTubeOverlay"); }
C3DObjectBase* MakeCubeTemplate() { return MakeByClassName("CPartialSliceCube"); }
// A new tool needs only a row here to be created and to have its settings loaded.
const ToolTemplate kToolTemplates[] = {
    {L"CLine2D", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Length2D", &MakeTemplate<CLine2D>},
    {L"CAngle", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Angle", &MakeTemplate<CAngle>},
    {L"CAnnotationArrow", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Arrow", &MakeTemplate<CAnnotationArrow>},
    {L"CAnnotationText", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Text", &MakeTemplate<CAnnotationText>},
    {L"CAnnotationLine", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Line", &MakeTemplate<CAnnotationLine>},
    {L"CAnnotationRectangle", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Rectangle", &MakeTemplate<CAnnotationRectangle>},
    {L"CAnnotationEllipse", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Ellipse", &MakeTemplate<CAnnotationEllipse>},
    {L"CFreeHandLine", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\FreeHandLine", &MakeTemplate<CFreeHandLine>},
    {L"CLineProfile", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\LineProfile", &MakeTemplate<CLineProfile>},
    {L"CAnnotationPolygon", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Polygon", &MakeTemplate<CAnnotationPolygon>},
    {L"CAnnotationAirway", L"SOFTWARE\\Halvex\\Voxa\\Annotations\\Airway", &MakeAirwayTemplate},
    {L"CImplantOverlay", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\ImplantOverlay", &MakeImplantTemplate},
    {L"CTubeOverlay", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\TubeOverlay", &MakeTubeTemplate},
    {L"CPartialSliceCube", L"SOFTWARE\\Halvex\\Orvella\\Annotations\\PartialSliceCube", &MakeCubeTemplate},
};

}  // namespace

// Creates the templates, notes the load time and reads the zoom reconstruction mode. Tools whose
// creator answers null get no entry in the map, so a lookup finds nothing for them.
CDocumentBase::CDocumentBase() {
  m_iLogChannel = CSmartLog_::GetLogChannelId("Orvella");
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::CDocumentBase()");
  // The templates start with empty point lists.
  for (const ToolTemplate& tool : kToolTemplates)
    if (C3DObjectBase* pTemplate = tool.pfnCreate()) m_toolTemplates[tool.lpszClassName].reset(pTemplate);
  m_dtLoaded = QDateTime::currentDateTime();
  // Rebuilds the time from hour, minute and second to drop the milliseconds: 14:03:27.512 becomes
  // 14:03:27.
  m_dtLoaded.setTime(QTime(m_dtLoaded.time().hour(), m_dtLoaded.time().minute(), m_dtLoaded.time().second()));
  const CRegistryEx machine(HKEY_LOCAL_MACHINE, kBaseSettingsKey);
  const CRegistryEx user(HKEY_CURRENT_USER, kBaseSettingsKey);
  // The user's value wins over the machine's, and without either the mode is on. Any nonzero
  // number is reduced to TRUE, so comparisons with TRUE hold.
  m_bZoomReconstructionMode =
      user.ReadDWord(L"bZoomReconstructionMode", machine.ReadDWord(L"bZoomReconstructionMode", TRUE)) != 0 ? TRUE
                                                                                                         : FALSE;
}

CDocumentBase::~CDocumentBase() = default;

// Only the loaded flag is reset. Tool templates, settings and the data client belong to the
// document object and survive its contents.
void CDocumentBase::DeleteContents() { m_bVolumeLoaded = FALSE; }

// The source is shared by all documents and takes effect at their next LoadRegistrySettings. An
// empty function removes it.
void CDocumentBase::SetToolSettingsSource(std::function<CToolSettings()> source) {
  std::lock_guard lock(g_toolSettingsMutex);
  g_toolSettingsSource = std::move(source);
}

// The licence of the feature is asked anew on each call, so a stored mode alone does not enable
// the tool.
BOOL CDocumentBase::IsZRKDToolEnabled() const {
  return m_bZoomReconstructionMode && (GetEnabledFeatures() & FEATURE_ZOOM_RECONSTRUCTION) ? TRUE : FALSE;
}

// A request to enable is stored as FALSE when the feature is missing. It is not remembered for
// later, so the caller has to ask again once the feature is there.
void CDocumentBase::EnableZRKDTool(BOOL bEnable) {
  m_bZoomReconstructionMode = bEnable && (GetEnabledFeatures() & FEATURE_ZOOM_RECONSTRUCTION) ? TRUE : FALSE;
}

// Reads tool steps, display flags and template settings. It may be called again at any time to
// take over changed values.
void CDocumentBase::LoadRegistrySettings() {
  std::function<CToolSettings()> toolSettings;
  {
    // Copies the function under the lock and calls it after the lock is released. A source that
    // itself calls SetToolSettingsSource would otherwise block on the mutex.
    std::lock_guard lock(g_toolSettingsMutex);
    toolSettings = g_toolSettingsSource;
  }
  // Without a source the steps keep the values they have.
  if (toolSettings) {
    const CToolSettings tools = toolSettings();
    m_dmmCarveDiameter = tools.dmmCarveDiameter;
    m_dmmCarveStep = tools.dmmCarveStep;
    m_iCarveTrigger = tools.iCarveTrigger;
    m_dmmMaxSliceThicknessForTube = tools.dmmMaxSliceThicknessForTube;
    m_dmmTubeRadiusStep = tools.dmmTubeRadiusStep;
    m_iWindowWidthStep = tools.iWindowWidthStep;
    m_iWindowLevelStep = tools.iWindowLevelStep;
    m_dWindowSharpnessStep = tools.dWindowSharpnessStep;
  }
  // Falls back to FALSE when the key cannot be opened or has no such value. The ruler flag below
  // instead keeps its current state in both cases.
  m_bFixedScale = FALSE;
  if (const CRegistryEx settings(HKEY_CURRENT_USER, kBaseSettingsKey); settings.IsOpen()) {
    m_bFixedScale = settings.ReadDWord(L"bFixedScale", FALSE) != 0 ? TRUE : FALSE;
    m_bShowRulers = settings.ReadDWord(L"bShowRulers", static_cast<DWORD>(m_bShowRulers)) != 0 ? TRUE : FALSE;
  }
  // Tools without a template are passed over, as happens when the class behind a name is not part
  // of the program.
  for (const ToolTemplate& tool : kToolTemplates)
    if (C3DObjectBase* pTemplate = FindToolTemplate(tool.lpszClassName))
      pTemplate->LoadSettings(HKEY_CURRENT_USER, tool.lpszSubKey);
}

// Answers null for an unknown name. The document keeps ownership, so the pointer must not be
// deleted and is valid only as long as the template stays in the map.
const C3DObjectBase* CDocumentBase::FindToolTemplate(const std::wstring& strClassName) const {
  const auto it = m_toolTemplates.find(strClassName);
  return it == m_toolTemplates.end() ? nullptr : it->second.get();
}

// Takes over the contrast received from the host: full range first, then the pivot, then the
// slope. FALSE means that there were no valid values or no conversion to apply them to, and
// nothing was changed by this function.
BOOL CDocumentBase::LoadNEXAContrastSettings() {
  CSmartLog_ log(m_iLogChannel, L"CDocumentBase::LoadNEXAContrastSettings bValid = %d", m_hostContrast.iValid);
  if (m_hostContrast.iValid == 0) return FALSE;
  CDensityConversion* pConversion = GetHostContrastConversion();
  if (!pConversion) return FALSE;
  pConversion->ResetToFullRange();
  // Each of the two calls moves one coordinate of the pivot and passes the current value of the
  // other. The second reads iDataLevel after the first call, so it works with the level that was
  // really set.
  pConversion->SetPivot(m_hostContrast.sPivotDataLevel, pConversion->iGrayLevel);
  pConversion->SetPivot(pConversion->iDataLevel, m_hostContrast.sPivotGreyLevel);
  pConversion->fSlope = m_hostContrast.dSlope;
  log.LogFormatLineW(L"Setting values: WW = %d WC = %d", pConversion->GetWindowWidthLimited(),
                     pConversion->GetWindowLevelUnlimited());
  return TRUE;
}

// Once a client is stored, further calls answer TRUE and ignore the address, even a different one.
BOOL CDocumentBase::ConnectDataService(const std::string& strUri) {
  if (m_pDataClient) return TRUE;
  if (strUri.empty()) return FALSE;
  std::unique_ptr<IDataClient> pClient = MakeDataClient(plat::FromUtf8(strUri));
  // A client that is not ready is destroyed on return and never stored, so a later call can try
  // again.
  if (!pClient || !pClient->IsReady()) return FALSE;
  m_pDataClient = std::move(pClient);
  return TRUE;
}

// Without a connection the answer is an empty text, the same type of result that the client
// delivers.
std::wstring CDocumentBase::OwnCTTaskData(const std::wstring& strCTTaskID) {
  CSmartLog_ log(0, L"UXm9| OwnCTTaskData(lpszCTTaskID = %ls)", strCTTaskID.c_str());
  if (!m_pDataClient) return {};
  return m_pDataClient->OwnCtTaskData(plat::ToUtf8(strCTTaskID));
}

// Without a client no task data can be held through this document, so there is nothing to give up
// and the answer is TRUE.
BOOL CDocumentBase::AbandonCurrentCTTaskData() {
  CSmartLog_ log(0, L"1dGZ| CDocumentBase::AbandonCurrentCTTaskData()");
  if (!m_pDataClient) return TRUE;
  return m_pDataClient->AbandonCtTaskData(plat::ToUtf8(m_szCTTaskID)) ? TRUE : FALSE;
}

// arguments[0] is the program itself, so the folder is expected at index 1 and later arguments are
// ignored. The result is empty unless it names an existing directory.
std::wstring CDocumentBase::GetCommandLineFolder(const std::vector<std::wstring>& arguments) {
  if (arguments.size() < 2) return {};
  // A copy, because quotes are stripped from its end. They can be left over when a quoted path
  // ends in a backslash, since the Windows argument rules read the backslash and the closing quote
  // as a literal quote.
  std::wstring folder = arguments[1];
  while (!folder.empty() && folder.back() == L'"') folder.pop_back();
  return !folder.empty() && plat::IsDirectory(folder) ? folder : std::wstring();
}
