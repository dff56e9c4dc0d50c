// The application-wide viewer settings record. The constructor sets every default and reads the
// three constructor-only values; LoadRegistrySettings reads all the others (again whenever the
// document reloads its settings). Every read falls back to the field's current value, so an absent
// value keeps the default or an earlier load. Sources: HKCU only, HKLM only, or HKLM then HKCU (the
// machine value, then the user value with the machine result as fallback), each through CRegistryEx
// (native view, then the 32-bit view). Doubles are registry strings parsed in the C locale. Nothing
// is written back. The screen height for the magnifier radius comes from SetScreenHeightSource
// (the program sets the primary screen's height; 0 until then).
#pragma once
#include <ctime>
#include <functional>
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"
#include "viewer/document/ToolSettings.h"

class CSellanSettings {
 public:
  static constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
  static constexpr const wchar_t* kMouseWheelKey = L"SOFTWARE\\Halvex\\Orvella\\Settings\\MouseWheel";
  static constexpr const wchar_t* kLogsKey = L"SOFTWARE\\Halvex\\Orvella\\Logs";
  static constexpr const wchar_t* kDeviceFamilyKey = L"SOFTWARE\\Halvex\\ZRK\\Settings";
  static constexpr const wchar_t* kDefaultFileNameFormat = L"{PATIENT.ID}_%Y%m%d%H%M%S";

  CSellanSettings();
  virtual ~CSellanSettings() = default;

  void LoadRegistrySettings();
  // The ten mouse-wheel values from the key (each with the current field as fallback).
  void LoadMouseWheelSettings(plat::HKEY hRoot, const std::wstring& strKeyPath);

  std::wstring GetDefaultFileNameFormat() const { return kDefaultFileNameFormat; }
  // The multiplier when the range is extended, else 1.0.
  double GetDicomRangeMultiplier() const;
  // Bit 0: the lowest bit of the additional log flags; any other bit number: true.
  bool IsAdditionalLogEnabled(int iBit) const;
  // The quick-save name with every "{now14}" replaced by the local time "%Y%m%d%H%M%S".
  std::wstring ExpandFileNameTemplate() const;
  // The same at the given local time.
  std::wstring ExpandFileNameTemplate(const std::tm& localTime) const;
  // Stores 0 or 1; any other value stores 0.
  void SetSculptKeyBind(int iValue);
  // The document's carving and nerve-tracing tool values: the carve diameter
  // (fRavoCarverDiameterMM), the carve step (dmmSculptRadius), the trigger (iSculptKeyBind), the
  // thickest slice for tracing (dmmMaxSliceThicknessForTube) and the tube-radius step
  // (dmmNerveCanalRadius).
  CToolSettings ToolSettings() const;

  // The screen height in pixels for the magnifier radius (GetSystemMetrics(SM_CYSCREEN)).
  static void SetScreenHeightSource(std::function<int()> source);
  static int GetScreenHeight();

  // Fields in declared order.
  int m_ivxSliceDepthX = 1;
  int m_ivxSliceDepthY = 1;
  int m_ivxSliceDepthZ = 1;
  int m_ivxSliceDepthAxial = 1;
  int m_ivxRavoZoom = 10;
  int m_iWindowLevel = 5;
  int m_iWindowWidth = 20;
  double m_dWindowSharpness = 0.1;
  double m_dmmSculptRadius = 0.5;
  double m_dmmNerveCanalRadius = 0.5;
  int m_iMaximumDragAndDropImages = 100;
  int m_eCursorViewStyle = 2;
  int m_iToolMagnificationFactor = 2;
  BOOL m_bRoundMagnifyTool = FALSE;
  int m_iMagnifyRadius = 0;
  BOOL m_bMagnifyRadiusFromScreen = TRUE;
  BOOL m_bMagnifyFastDraw = FALSE;
  int m_iBinningLow = 0;
  int m_iBinningHigh = 0;
  double m_fRavoCarverDiameterMM = 10.0;
  COLORREF m_crWindowBackground = 0;
  double m_dContrastSensitivity = 0.1;
  bool m_bSyncContrast = true;
  double m_dVOISensitivity = 0.1;
  BOOL m_bEnable3DDrawingOnPlanes = FALSE;
  int m_iBitDepthForDICOM = 8;
  BOOL m_bColorDICOM = FALSE;
  int m_iBitDepthForRavoDICOM = 8;
  BOOL m_bColorRavoDICOM = FALSE;
  double m_dmmMaxSliceThicknessForTube = 1.0;
  BOOL m_bShowVolumeHierarchy = TRUE;
  std::wstring m_strDICOMFolderDateFormat = kDefaultFileNameFormat;
  BOOL m_bCrossSectionScrollToPosition = TRUE;
  double m_dExtendedDicomRangeMultiplier = 1.0;
  BOOL m_bExtendDicomRange = FALSE;
  int m_iAdditionalLog = 0;
  std::wstring m_strQuickStateSaveName;
  DWORD m_dwDrawCursorID = 0;
  DWORD m_dwMeasureCursorID = 0;
  int m_iSculptKeyBind = 0;
  BOOL m_bAutoLockAttitudeWhenSplineExists = TRUE;
  BOOL m_bCursorStyleFromDeviceFamily = FALSE;
  BOOL m_bDrawArrowFromTail = TRUE;
  int m_imm2AirwayColorScaleMin = 2;
  int m_imm2AirwayColorScaleMax = 400;
};
