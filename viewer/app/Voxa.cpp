// Voxa: the main viewer program.
#include <QApplication>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/system/SystemInfo.h"
#include "platform/text/Text.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/HandlerGuard.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/QtMessageBoxService.h"
#include "viewer/app/ObjectCommandDialogs.h"
#include "viewer/app/ImageWindowSettings.h"
#include "viewer/app/SellanApp.h"
#include "viewer/model/widgets/TextBox.h"
#include "viewer/overlays/TubeOverlay.h"
#include "viewer/overlays/TubeRadiusDialog.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/MainFormView.h"
#include "viewer/slices/AxialView.h"
#include "viewer/app/SellanSettings.h"
#include "viewer/app/ViewerStatics.h"
#include "viewer/document/DocumentBase.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZView.h"

// Installs the services, panels and settings sources that the viewer calls on later, then builds
// the application object and runs it. The hooks come first so that they are in place when
// AfxWinMain starts the application.
int main(int argc, char** argv) {
  plat::KeepHeapAcrossFrames();
  QApplication application(argc, argv);
  plat::ui::InstallQtMessageBoxService();
  plat::ui::QtFileDialogService fileDialogs;
  // Only the address is registered; main owns fileDialogs, which must outlive every use of it.
  plat::ui::SetFileDialogService(&fileDialogs);
  InstallTextBoxMaker();  // text annotations edit in a text box
  RegisterHistogramPanes();
  RegisterMainPanels();
  RegisterSliceViews();
  // The nerve canal's radius dialog and diameter for the document's control-point commands.
  ObjectCommandDialogs().SetTubeDiameterDialog([](double& dDiameterMM, double dMaxMM, CWnd* pParent) {
    // dDiameterMM is both the dialog's starting value and its result. Leaving without OK returns
    // false and keeps it unchanged.
    CTubeRadiusDialog dialog(pParent);
    dialog.m_dValue = dDiameterMM;
    dialog.m_dMax = dMaxMM;
    if (dialog.DoModal() != IDOK) return false;
    dDiameterMM = dialog.m_dValue;
    return true;
  });
  // A function rather than a number, so the diameter is read when it is asked for and follows
  // later changes to the static.
  ObjectCommandDialogs().SetTubeDiameterDefault([] { return CTubeOverlay::m_fmmDiameter; });
  // What a handler throws is logged where the UI layer stops it.
  plat::ui::SetHandlerErrorSink([](const std::string& strHandler, const std::string& strError) {
    CSmartLog_ log("Orvella");
    log.LogFormatLineErrorW(L"%s failed: %s", strHandler.c_str(), strError.c_str());
  });
  // The layout tab view makes its pages by class name; naming the class keeps it in the program.
  if (!RUNTIME_CLASS(CXYZView)->m_pfnCreateObject) return 1;
  SetXYZSettingsLoader([](CXYZSettings& xyz) {
    CSellanSettings settings;
    settings.LoadRegistrySettings();
    xyz.ivxRavoZoom = settings.m_ivxRavoZoom;
    xyz.dmmSculptRadius = settings.m_dmmSculptRadius;
    xyz.fRavoCarverDiameterMM = settings.m_fRavoCarverDiameterMM;
    xyz.eCursorViewStyle = settings.m_eCursorViewStyle;
    xyz.iSculptKeyBind = settings.m_iSculptKeyBind;
    xyz.dVOISensitivity = settings.m_dVOISensitivity;
    xyz.iBinningHigh = settings.m_iBinningHigh;
    xyz.iBinningLow = settings.m_iBinningLow;
    xyz.ivxSliceDepthX = settings.m_ivxSliceDepthX;
    xyz.ivxSliceDepthY = settings.m_ivxSliceDepthY;
    xyz.ivxSliceDepthZ = settings.m_ivxSliceDepthZ;
    xyz.dwDrawCursorID = settings.m_dwDrawCursorID;
    xyz.dwMeasureCursorID = settings.m_dwMeasureCursorID;
    // The fields above are loaded afresh on each call; this one comes from the settings read once
    // per process, so a registry change shows only after a restart.
    xyz.iChangeContrastThreshold = CViewerStaticSettings::Get().iChangeContrastThreshold;
  });
  InstallImageWindowSettings();
  CDocumentBase::SetToolSettingsSource([] {
    CSellanSettings settings;
    settings.LoadRegistrySettings();
    return settings.ToolSettings();
  });
  std::vector<std::wstring> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(plat::FromUtf8(argv[i]));
  // As in MFC, the application object has to exist before AfxWinMain, which works through it.
  CSellanApp theApp(plat::GetModuleFileName(), std::move(arguments));
  const int result = AfxWinMain(argc, argv);
  // Taken back before fileDialogs goes out of scope, so that no pointer to a destroyed object
  // stays registered.
  plat::ui::SetFileDialogService(nullptr);
  return result;
}
