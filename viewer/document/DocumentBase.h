// CDocumentBase: the part of the viewer's document that every document command builds on: the data
// set shown (folder, volume and CT task identifiers, loaded flag), the display settings read from
// the registry (fixed scale, rulers), the tool mode with its partial-slice and zoom-reconstruction
// options, the viewing-state text last applied, the contrast the host stored with the data set and
// the data-management client. Views hear of changes only through update hints. UI thread only.
#pragma once
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/core/Document.h"
#include "viewer/document/DocumentLinks.h"
#include "viewer/document/PatientInformation.h"
#include "viewer/document/ToolSettings.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/ObjectDocument.h"
#include "viewer/recon/AncillaryData.h"
#include "viewer/shell/ShellServices.h"

namespace DocHint = UpdateHint;

// The contrast the host imaging application stored with the data set (series file).
class CDensityConversion;

struct CHostContrast {
  std::int32_t iValid = 0;
  std::int16_t sPivotDataLevel = 4096;
  std::int16_t sPivotGreyLevel = 128;
  double dSlope = 0.03125;
  std::int64_t llSeriesValue = 0;  // kept from the series file, not interpreted
  float fReserved = 0;
  std::int32_t iReserved = 8192;
};

class CDocumentBase : public CDocument, public IContextMenuDocument {
  DECLARE_DYNCREATE(CDocumentBase)

 public:
  CDocumentBase();
  ~CDocumentBase() override;

  virtual void DeleteContents();
  // The density conversion the host contrast goes to: the current filter chain's; none here.
  virtual CDensityConversion* GetHostContrastConversion() { return nullptr; }
  // Also takes the carving and nerve-tracing tool values from the tool-settings source.
  virtual void LoadRegistrySettings();
  virtual void StoreRegistrySettings() {}
  virtual void SetShowRulers(BOOL bShow) { m_bShowRulers = bShow; }
  virtual BOOL GetShowRulers() const { return m_bShowRulers; }

  // With the valid flag set, the host's pivot and slope become the contrast applied (returned
  // TRUE); with it clear nothing changes.
  // Applies the host's contrast record to the conversion the document names (none: nothing).
  BOOL LoadNEXAContrastSettings();

  void SetZoomReconstructionMode(BOOL bMode) { m_bZoomReconstructionMode = bMode; }
  // Zoom reconstruction is on: the zoom flag and the feature bit of zoom reconstruction (0x4).
  BOOL IsZRKDToolEnabled() const;
  // The zoom flag becomes TRUE only when asked and the feature bit is set.
  void EnableZRKDTool(BOOL bEnable);
  // TRUE only with the select tool.
  void SetSelectRightDrag(BOOL bSelect) { m_bSelectRightDrag = bSelect && m_iToolMode == 1 ? TRUE : FALSE; }

  // The data-management client: made on the first address that gives a ready client.
  BOOL ConnectDataService(const std::string& strUri);
  std::wstring OwnCTTaskData(const std::wstring& strCTTaskID);
  BOOL AbandonCurrentCTTaskData();
  // Made from the address; tests put a fake in its place.
  virtual std::unique_ptr<IDataClient> MakeDataClient(const std::wstring& strUri) { return MakeKorvolinkClient(strUri); }
  bool HasDataClient() const { return m_pDataClient != nullptr; }

  // The template object of the drawing tool that draws objects of the class; null when none. The
  // templates keep the tools' registry settings (colours, line and font) for new objects.
  const C3DObjectBase* FindToolTemplate(const std::wstring& strClassName) const;
  // The same template for editing its settings (the implant dialog's defaults).
  C3DObjectBase* FindToolTemplate(const std::wstring& strClassName) {
    return const_cast<C3DObjectBase*>(std::as_const(*this).FindToolTemplate(strClassName));
  }

  // The first argument after the program, trailing quotes removed, when it names a folder.
  static std::wstring GetCommandLineFolder(const std::vector<std::wstring>& arguments);

  int m_iLogChannel = 0;
  BOOL m_bPartialSliceMode = FALSE;
  BOOL m_bZoomReconstructionMode = TRUE;
  BOOL m_bFixedScale = FALSE;
  std::wstring m_szVolumeFolder, m_szVolumeID, m_szCTTaskID;
  // The patient of the data set, for the host link.
  std::wstring m_szPatientID;
  BOOL m_bVolumeLoaded = FALSE;
  QDateTime m_dtLoaded;
  BOOL m_bShowRulers = TRUE;
  int m_iToolMode = 1;
  std::wstring m_strCurrentStatusXML;
  BOOL m_bSelectRightDrag = TRUE;
  CHostContrast m_hostContrast;
  // Image-window mouse: the right button's context-menu flag (the select tool's right-drag flag),
  // the window/level drag's sensitivity, the volume scale divisor of zoom drags (the running flag is
  // the engine document's m_bInteracting).
  // Meaningful in the select tool only: FALSE in any other, where arming clears it.
  BOOL IsContextMenuArmed() const { return m_iToolMode == 1 && m_bSelectRightDrag ? TRUE : FALSE; }
  void SetContextMenuArmed(BOOL bArmed) { m_bSelectRightDrag = bArmed && m_iToolMode == 1 ? TRUE : FALSE; }
  // The same flag for the shell's panes and the view base's object menu.
  bool IsContextMenuEnabled() const override { return IsContextMenuArmed() != FALSE; }
  void SetContextMenuEnabled(bool bEnable) override { SetContextMenuArmed(bEnable ? TRUE : FALSE); }
  double m_dContrastSensitivity = 1.0;
  int m_iVolumeScaleDivisor = 1;
  // Carving and nerve-canal tracing in the image windows: the carve brush diameter and its wheel
  // step (mm), the carve trigger (1 a right click, 0 a right double click), the thickest slice a
  // tube may be traced on, the tube-radius wheel step and the nerve brush diameter (mm), and the
  // carve list (not owned; none until the XYZ views set it).
  double m_dmmCarveDiameter = 10.0;
  double m_dmmCarveStep = 0.5;
  int m_iCarveTrigger = 0;
  double m_dmmMaxSliceThicknessForTube = 1.0;
  double m_dmmTubeRadiusStep = 0.5;
  // The window width and level steps (data levels) of the histogram wheel and the contrast spins.
  int m_iWindowWidthStep = 20;
  int m_iWindowLevelStep = 5;
  double m_dWindowSharpnessStep = 0.1;  // the VOI sharpness spin step
  // Where LoadRegistrySettings takes those tool values from (the program's settings record,
  // set before any document is made); without a source they keep their values.
  static void SetToolSettingsSource(std::function<CToolSettings()> source);
  double m_dmmNerveBrushDiameter = 3.0;
  class ICarveList* m_pCarveList = nullptr;
  // The pivot and slope of the contrast last taken from the host.

  // ---- patient header files and information pane ----
  // Reads the header files of the command-line folder (ver_ctrl.dat or .txt, comment.dat or .bin,
  // series.dat) into the information list, the acquisition information and the host contrast
  // record; without a command-line folder the files are skipped.
  virtual void InitInformationPane();
  // The fixed part of series.dat (layout 0: 76 bytes, 1: 80 bytes after a 14-byte header) into the
  // host contrast record. FALSE, the record unchanged, for a missing or short file, a layout other
  // than 0 or 1, or a slope that is 0 or not finite. The object list after it is not read.
  virtual BOOL ParseSeriesFile(const std::wstring& strPath, int nVersion);
  // Appends the patient information record to the information list.
  virtual void AddPatientInformation();
  // The version-control file's entries into the information list; −1 when the file is missing or
  // cannot be read, else the series layout (1 after a "Ver" of 1.2 or more, else 0). The value of
  // "Attendant" comes back in strAttendant; the acquisition date replaces m_dtLoaded and is kept in
  // m_dtAcquisition.
  virtual int ParseVerCtrlFile(const std::wstring& strPath, std::wstring& strAttendant);
  // The folder of the header files: the command-line folder the program gave (SetCommandLineFolder),
  // else the first of the process's arguments when it names a folder.
  virtual std::wstring GetHeaderFileFolder() const;
  void SetCommandLineFolder(const std::wstring& strFolder) { m_strCommandLineFolder = strFolder; }

  std::vector<std::pair<std::wstring, std::wstring>> m_seriesList;  // label, value
  // The acquisition date of the version-control file; invalid when the data set has none, so the
  // load time is never shown as the exposure date.
  QDateTime m_dtAcquisition;
  CPatientInformation m_patientInformation;
  CAncillaryData m_ancillaryData;

 protected:
  std::unique_ptr<IDataClient> m_pDataClient;
  std::map<std::wstring, std::unique_ptr<C3DObjectBase>> m_toolTemplates;  // by class name

 private:
  std::optional<std::wstring> m_strCommandLineFolder;
};
