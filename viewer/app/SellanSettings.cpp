/*
 * Fills the viewer's settings record from the registry and hands derived values to its users. The
 * constructor takes the magnifier radius from the screen and reads three values;
 * LoadRegistrySettings reads the others and may run again, with the present fields as fallbacks
 * for most of them. Small helpers lay the user key over the machine key, and some values are
 * limited or checked on the way in. The screen height source is process-wide, shared by all
 * records and guarded by a mutex; it must be set before a record is built if its first radius is
 * to come from a real height.
 */
#include "viewer/app/SellanSettings.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <mutex>
#include <utility>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "viewer/core/EntryNames.h"

namespace {

// Guards g_screenHeight, which may be replaced while another thread asks for the height.
std::mutex g_screenMutex;
std::function<int()> g_screenHeight;

// Screen height / 6.25, truncated.
int RadiusFromScreen() { return static_cast<int>(CSellanSettings::GetScreenHeight() / 6.25); }

// A value of the machine key, then of the user key with the machine result as fallback.
int ReadIntMachineThenUser(const wchar_t* key, const wchar_t* name, int iFallback) {
  // The machine result becomes the user read's fallback: with fallback 1 and machine value 5, a
  // user value of 7 gives 7 and an absent one gives 5.
  const int iMachine = CRegistryEx(HKEY_LOCAL_MACHINE, key).ReadInt(name, iFallback);
  return CRegistryEx(HKEY_CURRENT_USER, key).ReadInt(name, iMachine);
}
BOOL ReadBoolMachineThenUser(const wchar_t* key, const wchar_t* name, BOOL bFallback) {
  // Any non-zero number counts as set, so a stored 2 reads as TRUE.
  return ReadIntMachineThenUser(key, name, bFallback) != 0 ? TRUE : FALSE;
}
double ReadDoubleMachineThenUser(const wchar_t* key, const wchar_t* name, double dFallback) {
  const double dMachine = CRegistryEx(HKEY_LOCAL_MACHINE, key).GetDouble(name, dFallback);
  return CRegistryEx(HKEY_CURRENT_USER, key).GetDouble(name, dMachine);
}
std::wstring ReadStringMachineThenUser(const wchar_t* key, const wchar_t* name,
                                       const std::wstring& strFallback) {
  const std::wstring strMachine = CRegistryEx(HKEY_LOCAL_MACHINE, key).ReadString(name, strFallback);
  return CRegistryEx(HKEY_CURRENT_USER, key).ReadString(name, strMachine);
}

BOOL ReadFlag(const CRegistryEx& reg, const wchar_t* name, BOOL bFallback) {
  return reg.ReadInt(name, bFallback) != 0 ? TRUE : FALSE;
}

}  // namespace

void CSellanSettings::SetScreenHeightSource(std::function<int()> source) {
  std::lock_guard lock(g_screenMutex);
  g_screenHeight = std::move(source);
}

int CSellanSettings::GetScreenHeight() {
  // The source is copied under the lock and called after its release, so a slow source holds up no
  // other caller and one that itself calls SetScreenHeightSource does not deadlock.
  std::function<int()> source;
  {
    std::lock_guard lock(g_screenMutex);
    source = g_screenHeight;
  }
  return source ? source() : 0;
}

CSellanSettings::CSellanSettings() {
  // A height of 1080 gives 1080 / 6.25 = 172.8, stored as 172; with no source set the radius is 0.
  m_iMagnifyRadius = RadiusFromScreen();
  m_bShowVolumeHierarchy =
      ReadFlag(CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey), L"bShowVolumeHierarchy", m_bShowVolumeHierarchy);
  // The floor of 1.0 keeps the multiplier from narrowing the range: a stored 0.5 becomes 1.0.
  m_dExtendedDicomRangeMultiplier =
      std::max(1.0, ReadDoubleMachineThenUser(kSettingsKey, L"dExtendedDicomRangeMultiplier",
                                              m_dExtendedDicomRangeMultiplier));
  m_bExtendDicomRange = ReadBoolMachineThenUser(kSettingsKey, L"bExtendDicomRange", m_bExtendDicomRange);
}

void CSellanSettings::LoadRegistrySettings() {
  CSmartLog_ log(0, L"EFuD| CSellanSettings::LoadRegistrySettings()");
  const CRegistryEx reg(HKEY_CURRENT_USER, kSettingsKey);
  // Kept for the two blocks that depend on the user key. The reads outside them still run when
  // that key is missing, because they can be answered by the machine key or, for the mouse wheel,
  // by a key of their own.
  const bool bOpen = reg.IsOpen();
  if (bOpen) {
    m_iMaximumDragAndDropImages = reg.ReadInt(L"iMaximumDragAndDropImages", m_iMaximumDragAndDropImages);
    m_eCursorViewStyle = reg.ReadInt(L"eCursorViewStyle", m_eCursorViewStyle);
    // Style 8 is not a final style but a request to take it from the device family key. That key's
    // unnamed value gives style 2 when it parses as 1 or is absent, and style 6 otherwise, so "3"
    // gives 6. If the key does not open, the style stays 8 with the flag set.
    if (m_eCursorViewStyle == 8) {
      m_bCursorStyleFromDeviceFamily = TRUE;
      const CRegistryEx family(HKEY_CURRENT_USER, kDeviceFamilyKey);
      if (family.IsOpen()) {
        const std::wstring strValue = family.ReadString(L"", L"1");
        m_eCursorViewStyle = std::wcstol(strValue.c_str(), nullptr, 10) == 1 ? 2 : 6;
      }
    } else {
      m_bCursorStyleFromDeviceFamily = FALSE;
    }

    m_bRoundMagnifyTool = ReadFlag(reg, L"bRoundMagnifyTool", m_bRoundMagnifyTool);
    m_iToolMagnificationFactor = reg.ReadInt(L"iToolMagnificationFactor", m_iToolMagnificationFactor);
    m_bMagnifyFastDraw = ReadFlag(reg, L"bMagnifyFastDraw", m_bMagnifyFastDraw);
    // The fallback here is 0, not the current field, so removing the value and reloading returns
    // to the screen-derived radius instead of keeping the earlier one. Zero and negative values do
    // the same, and the height is asked for anew on each such load.
    const int iRadius = reg.ReadInt(L"iMagnifyRadius", 0);
    m_bMagnifyRadiusFromScreen = iRadius <= 0 ? TRUE : FALSE;
    m_iMagnifyRadius = iRadius <= 0 ? RadiusFromScreen() : iRadius;

    m_iBinningHigh = reg.ReadInt(L"iBinningHigh", m_iBinningHigh);
    m_iBinningLow = reg.ReadInt(L"iBinningLow", m_iBinningLow);

    m_fRavoCarverDiameterMM = reg.GetDouble(L"fRavoCarverDiameterMM", m_fRavoCarverDiameterMM);
    m_crWindowBackground = reg.ReadDWord(L"crWindowBackground", m_crWindowBackground);
    m_dContrastSensitivity = reg.GetDouble(L"dContrastSensitivity", m_dContrastSensitivity);
    m_bSyncContrast = reg.ReadInt(L"bSyncContrast", m_bSyncContrast ? 1 : 0) != 0;
    m_dVOISensitivity = reg.GetDouble(L"dVOISensitivity", m_dVOISensitivity);
    m_bEnable3DDrawingOnPlanes = ReadFlag(reg, L"bEnable3DDrawingOnPlanes", m_bEnable3DDrawingOnPlanes);

    const int iBitDepth = reg.ReadInt(L"iBitDepthForDICOM", m_iBitDepthForDICOM);
    // Any other depth is ignored and the field keeps its present value: a stored 12 leaves the
    // default 8 in place.
    if (iBitDepth == 8 || iBitDepth == 16 || iBitDepth == 32) m_iBitDepthForDICOM = iBitDepth;
    m_bColorDICOM = ReadFlag(reg, L"bColorDICOM", m_bColorDICOM);
    const int iRavoBitDepth = reg.ReadInt(L"iBitDepthForRavoDICOM", m_iBitDepthForRavoDICOM);
    // Unlike the depth above, 16 is not accepted here.
    if (iRavoBitDepth == 8 || iRavoBitDepth == 32) m_iBitDepthForRavoDICOM = iRavoBitDepth;
    m_bColorRavoDICOM = ReadFlag(reg, L"bColorRavoDICOM", m_bColorRavoDICOM);

    m_strDICOMFolderDateFormat =
        ReadStringMachineThenUser(kSettingsKey, L"strDICOMFolderDateFormat", m_strDICOMFolderDateFormat);

    m_bCrossSectionScrollToPosition =
        ReadFlag(reg, L"bCrossSectionScrollToPosition", m_bCrossSectionScrollToPosition);
    m_dwDrawCursorID = reg.ReadDWord(L"dwDrawCursorID", m_dwDrawCursorID);
    m_dwMeasureCursorID = reg.ReadDWord(L"dwMeasureCursorID", m_dwMeasureCursorID);
    m_bAutoLockAttitudeWhenSplineExists =
        ReadFlag(reg, L"bAutoLockAttitudeWhenSplineExists", m_bAutoLockAttitudeWhenSplineExists);
    m_bDrawArrowFromTail = ReadFlag(reg, L"bDrawArrowFromTail", m_bDrawArrowFromTail);
  }

  // A negative thickness is raised to 0.
  m_dmmMaxSliceThicknessForTube = std::max(
      0.0, ReadDoubleMachineThenUser(kSettingsKey, L"dmmMaxSliceThicknessForTube", m_dmmMaxSliceThicknessForTube));

  LoadMouseWheelSettings(HKEY_CURRENT_USER, kMouseWheelKey);

  m_iAdditionalLog = ReadIntMachineThenUser(kLogsKey, L"iAdditionalLog", m_iAdditionalLog);
  // Logged after both keys are merged, so the line shows the value in effect.
  log.LogFormatLineW(L"PRkc| m_iLogConf = %#x", static_cast<unsigned>(m_iAdditionalLog));

  m_strQuickStateSaveName =
      ReadStringMachineThenUser(kSettingsKey, L"strQuickStateSaveName", m_strQuickStateSaveName);
  // Goes through the setter so that an out-of-range registry value is stored as 0.
  SetSculptKeyBind(ReadIntMachineThenUser(kSettingsKey, L"iSculptKeyBind", m_iSculptKeyBind));

  if (bOpen) {
    m_imm2AirwayColorScaleMin = reg.ReadInt(L"imm2AirwayColorScaleMin", m_imm2AirwayColorScaleMin);
    m_imm2AirwayColorScaleMax = reg.ReadInt(L"imm2AirwayColorScaleMax", m_imm2AirwayColorScaleMax);
  }
}

void CSellanSettings::LoadMouseWheelSettings(plat::HKEY hRoot, const std::wstring& strKeyPath) {
  const CRegistryEx reg(hRoot, strKeyPath);
  // A missing key leaves all ten fields as they were.
  if (!reg.IsOpen()) return;
  m_ivxSliceDepthX = reg.ReadInt(L"ivxSliceDepthX", m_ivxSliceDepthX);
  m_ivxSliceDepthY = reg.ReadInt(L"ivxSliceDepthY", m_ivxSliceDepthY);
  m_ivxSliceDepthZ = reg.ReadInt(L"ivxSliceDepthZ", m_ivxSliceDepthZ);
  m_ivxSliceDepthAxial = reg.ReadInt(L"ivxSliceDepthAxial", m_ivxSliceDepthAxial);
  m_ivxRavoZoom = reg.ReadInt(L"ivxRavoZoom", m_ivxRavoZoom);
  m_iWindowLevel = reg.ReadInt(L"iWindowLevel", m_iWindowLevel);
  m_iWindowWidth = reg.ReadInt(L"iWindowWidth", m_iWindowWidth);
  // The one wheel value with limits: a stored 1.5 becomes 1.0 and a negative one 0.
  m_dWindowSharpness = std::clamp(reg.GetDouble(L"dWindowSharpness", m_dWindowSharpness), 0.0, 1.0);
  m_dmmSculptRadius = reg.GetDouble(L"dmmSculptRadius", m_dmmSculptRadius);
  m_dmmNerveCanalRadius = reg.GetDouble(L"dmmNerveCanalRadius", m_dmmNerveCanalRadius);
}

double CSellanSettings::GetDicomRangeMultiplier() const {
  // A stored multiplier has no effect until the range is marked as extended.
  return m_bExtendDicomRange ? m_dExtendedDicomRangeMultiplier : 1.0;
}

bool CSellanSettings::IsAdditionalLogEnabled(int iBit) const {
  // With flags of 2 the lowest bit is clear, so bit 0 answers false while bit 1, like any other
  // number, answers true without a look at the flags.
  return iBit == 0 ? (m_iAdditionalLog & 1) != 0 : true;
}

std::wstring CSellanSettings::ExpandFileNameTemplate() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own structure, so concurrent calls do not share the static
  // buffer that localtime uses.
  localtime_r(&now, &local);
  return ExpandFileNameTemplate(local);
}

std::wstring CSellanSettings::ExpandFileNameTemplate(const std::tm& localTime) const {
  return ExpandNow14(m_strQuickStateSaveName, localTime);
}

CToolSettings CSellanSettings::ToolSettings() const {
  // The result is a copy: a later reload of the settings does not reach it, so the caller must ask
  // again. The mouse-wheel fields serve as the step sizes here.
  CToolSettings tools;
  tools.dmmCarveDiameter = m_fRavoCarverDiameterMM;
  tools.dmmCarveStep = m_dmmSculptRadius;
  tools.iCarveTrigger = m_iSculptKeyBind;
  tools.dmmMaxSliceThicknessForTube = m_dmmMaxSliceThicknessForTube;
  tools.dmmTubeRadiusStep = m_dmmNerveCanalRadius;
  tools.iWindowWidthStep = m_iWindowWidth;
  tools.iWindowLevelStep = m_iWindowLevel;
  tools.dWindowSharpnessStep = m_dWindowSharpness;
  return tools;
}

void CSellanSettings::SetSculptKeyBind(int iValue) { m_iSculptKeyBind = (iValue == 0 || iValue == 1) ? iValue : 0; }
