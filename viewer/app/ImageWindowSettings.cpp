/*
 * Registers a loader with CBitmapWnd that reads the registry into a fresh CSellanSettings on each
 * call and copies the windows' share into the caller's struct; the two thresholds come from the
 * shared CViewerStaticSettings instance instead.
 */
#include "viewer/app/ImageWindowSettings.h"

#include "viewer/app/SellanSettings.h"
#include "viewer/app/ViewerStatics.h"
#include "viewer/windows/BitmapWnd.h"

void InstallImageWindowSettings() {
  CBitmapWnd::SetSettingsLoader([](CBitmapWnd::CDrawSettings& windows) {
    CSellanSettings settings;
    settings.LoadRegistrySettings();
    windows.bEnable3DDrawingOnPlanes = settings.m_bEnable3DDrawingOnPlanes;
    windows.magnify.iToolMagnificationFactor = settings.m_iToolMagnificationFactor;
    windows.magnify.bRoundMagnifyTool = settings.m_bRoundMagnifyTool;
    // The stored radius counts only while m_bMagnifyRadiusFromScreen is off; with it on, a stored
    // 80 goes out as 0.
    windows.magnify.iMagnifyRadius = settings.m_bMagnifyRadiusFromScreen ? 0 : settings.m_iMagnifyRadius;
    windows.magnify.bMagnifyFastDraw = settings.m_bMagnifyFastDraw;
    windows.dwChangeContrastThreshold = static_cast<DWORD>(CViewerStaticSettings::Get().iChangeContrastThreshold);
    windows.dwRotationThreshold = CViewerStaticSettings::Get().iRotationThreshold;
    windows.bExtendDicomRange = settings.m_bExtendDicomRange;
    windows.iSculptKeyBind = settings.m_iSculptKeyBind;
  });
}
