// CDocumentBase: the part of the viewer's document that every document command builds on: the data
// set shown (folder, volume and CT task identifiers, loaded flag), the display settings read from
// the registry (fixed scale, rulers), the tool mode with its partial-slice and zoom-reconstruction
// options, the viewing-state text last applied, the contrast the host stored with the data set and
// the data-management client. Views hear of changes only through update hints. UI thread only.
#pragma once
#include <QDateTime>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/core/Document.h"
#include "viewer/document/DocumentLinks.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/ObjectDocument.h"

namespace DocHint = UpdateHint;

// The contrast the host imaging application stored with the data set (series file).
struct CHostContrast {
  std::int32_t iValid = 0;
  std::int16_t sPivotDataLevel = 4096;
  std::int16_t sPivotGreyLevel = 128;
  double dSlope = 0.03125;
};

class CDocumentBase : public CDocument {
  DECLARE_DYNCREATE(CDocumentBase)

 public:
  CDocumentBase();
  ~CDocumentBase() override;

  virtual void DeleteContents();
  virtual void LoadRegistrySettings();
  virtual void StoreRegistrySettings() {}
  virtual void SetShowRulers(BOOL bShow) { m_bShowRulers = bShow; }
  virtual BOOL GetShowRulers() const { return m_bShowRulers; }

  // With the valid flag set, the host's pivot and slope become the contrast applied (returned
  // TRUE); with it clear nothing changes.
  BOOL LoadNEXAContrastSettings();

  void SetZoomReconstructionMode(BOOL bMode) { m_bZoomReconstructionMode = bMode; }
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
  // The pivot and slope of the contrast last taken from the host.
  CHostContrast m_appliedHostContrast;

 protected:
  std::unique_ptr<IDataClient> m_pDataClient;
  std::map<std::wstring, std::unique_ptr<C3DObjectBase>> m_toolTemplates;  // by class name
};
