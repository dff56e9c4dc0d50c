// The program's partners of the libraries, installed by the application object before start-up.
#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/HandlerGuard.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/QtMessageBoxService.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySeriesServices.h"
#include "viewer/app/ImageWindowSettings.h"
#include "viewer/app/KitColorDialogService.h"
#include "viewer/app/ObjectCommandDialogs.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/SellanSettings.h"
#include "viewer/app/ViewerStatics.h"
#include "viewer/document/DicomFolder.h"
#include "viewer/document/DocumentBase.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/model/widgets/TextBox.h"
#include "viewer/overlays/TubeOverlay.h"
#include "viewer/overlays/TubeRadiusDialog.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/MainFormView.h"
#include "viewer/panels/SLNRDicomStorageDialog.h"
#include "viewer/panels/ShortcutPanels.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/panels/controls/QVXKEditListBox.h"
#include "viewer/recon/widgets/ZRKDResliceDialog.h"
#include "viewer/recon/widgets/ZRKDView.h"
#include "viewer/shell/MainTabPages.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/xyz/PartialSliceXYZView.h"
#include "viewer/xyz/RavoCarverCollection.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZView.h"
#include "viewer/xyz/XYZViewOutput.h"

namespace {
// The layout pages, with the DICOM storage dialog given to the SLNR and TMJ frames.
class CProgramPageFactory : public CViewClassFactory {
 public:
  CWnd* CreateView(const std::string& className) override {
    CWnd* pPage = CViewClassFactory::CreateView(className);
    InstallDicomStorageDialog(pPage);
    return pPage;
  }
};
}  // namespace

void CSellanApp::InstallProgramPartners() {
  if (!plat::ui::GetMessageBoxService()) {
    plat::ui::InstallQtMessageBoxService();
    m_pOwnMessageBoxes = plat::ui::GetMessageBoxService();
  }
  if (!plat::ui::GetFileDialogService()) {
    if (!m_pFileDialogs) m_pFileDialogs = std::make_unique<plat::ui::QtFileDialogService>();
    plat::ui::SetFileDialogService(m_pFileDialogs.get());
  }
  if (!GetColorDialogService()) {
    m_pColorDialogs = std::make_unique<CKitColorDialogService>();
    SetColorDialogService(m_pColorDialogs.get());
  }
  InstallTextBoxMaker();  // text annotations edit in a text box
  RegisterHistogramPanes();
  RegisterMainPanels();
  RegisterXYZPanels();  // the XYZ layout and 3D settings panels
  // The XYZ view's DICOM series are cut as the reslice dialog says.
  SetXYZResliceDialogHook([](CWnd* pParent, XYZResliceRequest& request) {
    CZRKDResliceDialog dialog(pParent, request.dMaxWidthMM, request.dInitialWidthMM, request.iMode);
    dialog.m_data.CopyFrom(request.series);
    if (request.dPreselectThickness >= 0) dialog.m_data.m_dThickness = request.dPreselectThickness;
    dialog.m_bAxisX = request.bX, dialog.m_bAxisY = request.bY, dialog.m_bAxisZ = request.bZ;
    dialog.m_bSeparateSeries = request.bSeparate;
    dialog.m_apwndPreview = {request.apwndPreview[0], request.apwndPreview[1], request.apwndPreview[2]};
    if (dialog.DoModal() != IDOK) return false;
    request.series.CopyFrom(dialog.m_data);
    request.bX = dialog.m_bAxisX, request.bY = dialog.m_bAxisY, request.bZ = dialog.m_bAxisZ;
    request.bSeparate = dialog.m_bSeparateSeries;
    return true;
  });
  RegisterShortcutPanels();  // the tools, measurements and layout panes, the list and the settings grid
  RegisterSliceViews();
  RegisterReconstructionViews();  // the reconstruction pane makes its panel by class name
  static CProgramPageFactory pages;
  CMainTabView::SetPageFactory(&pages);
  // The layout tab view makes its pages by class name: a kept read of the class's record keeps the
  // class in the program (an unused expression would be dropped and the linker would leave it out).
  const CRuntimeClass* volatile pXYZViewClass = RUNTIME_CLASS(CXYZView);
  static_cast<void>(pXYZViewClass);
  const CRuntimeClass* volatile pPartialSliceViewClass = RUNTIME_CLASS(CPartialSliceXYZView);
  static_cast<void>(pPartialSliceViewClass);
  RegisterAirwayFrame();  // the layout tab view's "Airway" page
  {
    // The airway views' DICOM series: the host's request and the folder settings. The reslice
    // dialog and the folder expansion are installed where they are built.
    CSellanSettings settings;
    settings.LoadRegistrySettings();
    CAirwaySeriesServices& series = AirwaySeriesServices();
    series.strFolderFormat = settings.m_strDICOMFolderDateFormat;
    series.dicomFolder = [](CSellanDoc& doc, const std::wstring& strFormat, const std::wstring& strBase,
                            const std::wstring& strSuffix) {
      return GetDICOMFolderNow(strFormat, strBase, strSuffix, doc.m_patientInformation);
    };
    series.dialog = [](CAirwaySeriesDialog& request) {
      CZRKDResliceDialog dialog(request.pParent, request.dmmRange, request.dmmExtent, request.nMode);
      dialog.m_data.CopyFrom(request.data);
      dialog.m_bAxisX = request.bX, dialog.m_bAxisY = request.bY, dialog.m_bAxisZ = request.bZ;
      dialog.m_bSeparateSeries = request.bSeparate;
      dialog.m_apwndPreview = {request.pWndZ, request.pWndY, request.pWndX};
      if (dialog.DoModal() != IDOK) return false;
      request.data.CopyFrom(dialog.m_data);
      request.bX = dialog.m_bAxisX, request.bY = dialog.m_bAxisY, request.bZ = dialog.m_bAxisZ;
      request.bSeparate = dialog.m_bSeparateSeries;
      return true;
    };
    series.dRangeMultiplier = settings.GetDicomRangeMultiplier();
    series.dicomRequest = [](CSellanDoc& doc, const CAirwayDicomRequest& r) {
      auto* pLink = dynamic_cast<IHostLink*>(doc.GetHostLink());
      if (!pLink) return;
      CSeriesData x = r.x.value_or(CSeriesData()), y = r.y.value_or(CSeriesData()), z = r.z.value_or(CSeriesData());
      pLink->FireResliceVolumeForDICOMRequest(r.strVolumeID, r.attitude,
                                              C3DVectorD(r.zLines.first, r.zLines.second, r.xLines.first),
                                              r.dInterval, r.dThickness, r.dPitch, r.bFoldersPrepared, r.bOneSeries,
                                              r.dmmMaxFOV, r.x ? &x : nullptr, r.y ? &y : nullptr,
                                              r.z ? &z : nullptr, r.b512);
    };
  }
  // The airway frame makes its slice and volume views by class name.
  for (const CRuntimeClass* pClass : {RUNTIME_CLASS(CAirwayZView), RUNTIME_CLASS(CAirwayYView),
                                      RUNTIME_CLASS(CAirwayXView), RUNTIME_CLASS(CAirwayRavoView)}) {
    const CRuntimeClass* volatile pKept = pClass;
    static_cast<void>(pKept);
  }
  // The custom-menu dialogs' list buttons take the theme's icons.
  SetEditListIconLoader(LoadThemeIcon);
  // The nerve canal's radius dialog and diameter for the document's control-point commands.
  ObjectCommandDialogs().SetTubeDiameterDialog([](double& dDiameterMM, double dMinMM, double dMaxMM, CWnd* pParent) {
    CTubeRadiusDialog dialog(pParent);
    dialog.m_dValue = dDiameterMM;
    dialog.m_dMin = dMinMM;
    dialog.m_dMax = dMaxMM;
    if (dialog.DoModal() != IDOK) return false;
    dDiameterMM = dialog.m_dValue;
    return true;
  });
  ObjectCommandDialogs().SetTubeDiameterDefault([] { return CTubeOverlay::m_fmmDiameter; });
  // Each document keeps its sculpt records, performed in the rendering library.
  CSellanDoc::SetCarveListFactory([](CSellanDoc& doc) { return std::make_unique<CRavoCarverCollection>(&doc); });
  // What a handler throws is logged where the UI layer stops it.
  plat::ui::SetHandlerErrorSink([](const std::string& strHandler, const std::string& strError) {
    CSmartLog_ log(kOrvellaLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"%s failed: %s", strHandler.c_str(), strError.c_str());
  });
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
    xyz.iChangeContrastThreshold = CViewerStaticSettings::Get().iChangeContrastThreshold;
    xyz.iBitDepthForDICOM = settings.m_iBitDepthForDICOM;
    xyz.bColorDICOM = settings.m_bColorDICOM;
    xyz.iBitDepthForRavoDICOM = settings.m_iBitDepthForRavoDICOM;
    xyz.bColorRavoDICOM = settings.m_bColorRavoDICOM;
    xyz.strDICOMFolderFormat = settings.m_strDICOMFolderDateFormat;
    xyz.dDicomRangeMultiplier = settings.GetDicomRangeMultiplier();
  });
  InstallImageWindowSettings();
  CNexaInterface::SetDicomRangeMultiplierSource([] { return CSellanSettings().GetDicomRangeMultiplier(); });
  CSellanDoc::SetViewSettingsSource([] {
    CSellanSettings settings;
    settings.LoadRegistrySettings();
    CViewSettings view;
    view.iBinningLow = settings.m_iBinningLow;
    view.ivxSliceDepthAxial = settings.m_ivxSliceDepthAxial;
    view.bAutoLockAttitudeWhenSplineExists = settings.m_bAutoLockAttitudeWhenSplineExists;
    view.dwMeasureCursorID = settings.m_dwMeasureCursorID;
    view.dwDrawCursorID = settings.m_dwDrawCursorID;
    view.eCursorViewStyle = settings.m_eCursorViewStyle;
    view.iBitDepthForDICOM = settings.m_iBitDepthForDICOM;
    view.bColorDICOM = settings.m_bColorDICOM;
    view.iMaximumDragAndDropImages = settings.m_iMaximumDragAndDropImages;
    view.bCrossSectionScrollToPosition = settings.m_bCrossSectionScrollToPosition;
    view.bAllowChangeRootFolder = CViewerStaticSettings::Get().bAllowChangeRootFolder ? TRUE : FALSE;
    view.bEnable3DDrawingOnPlanes = settings.m_bEnable3DDrawingOnPlanes;
    view.bDrawArrowFromTail = settings.m_bDrawArrowFromTail;
    view.dWindowSharpness = settings.m_dWindowSharpness;
    return view;
  });
  CDocumentBase::SetToolSettingsSource([] {
    CSellanSettings settings;
    settings.LoadRegistrySettings();
    return settings.ToolSettings();
  });
}
