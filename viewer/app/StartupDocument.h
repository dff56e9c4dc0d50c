// What the application's start-up asks of its document once the main frame exists: start the
// rendering engine, start the host link, then load the data set. CPlainViewerDoc is the document
// of the template until the viewer's own document class takes over: it starts the engine through
// the proxy, runs without a host (stand-alone operation) and keeps the load request, which it
// announces to the layout tab view as a progress begin and end, as a real load does. For the main
// frame and the tab view it keeps the state they set (tool mode, cursor flags, snapshot items) and
// has no data sets, reconstruction data, airway analysis or arch curve.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/core/Document.h"
#include "platform/ui/widgets/View.h"
#include "viewer/document/StartupDocument.h"
#include "viewer/shell/MainFrameDocument.h"
#include "viewer/shell/MainTabDocument.h"

class CRenderingEngine;
class CEngineDocument;

// The host link of stand-alone operation: it only records its shutdown.
class CStandAloneHostLink : public IFrameHostLink {
 public:
  bool IsStandAlone() const override { return true; }
  void Shutdown() override { m_bShutdown = true; }
  bool m_bShutdown = false;
};

class CPlainViewerDoc : public CDocument,
                        public IStartupDocument,
                        public IMainFrameDocument,
                        public IMainTabDocument {
  DECLARE_DYNCREATE(CPlainViewerDoc)

 public:
  CPlainViewerDoc();
  ~CPlainViewerDoc() override;

  // IMainFrameDocument and IMainTabDocument.
  // Asks string 144 when modified; nothing can be saved yet, so Yes and No both go on.
  BOOL SaveModified() override;
  void DeleteContents() override;
  IFrameEngineProxy* GetEngineProxy() override;
  IFrameHostLink* GetHostLink() override { return &m_hostLink; }
  int GetToolMode() const override { return m_nToolMode; }
  void SetToolMode(int nMode, int nOption) override;
  bool HasReconstructionData() const override { return false; }
  int GetCursorFlags() const override { return m_nCursorFlags; }
  void SetCursorFlags(int nFlags) override { m_nCursorFlags = nFlags; }
  bool GetDeviceSettingsSwitch() const override { return false; }
  void UpdateViewsForObject(CObject* pObject) override;
  void NotifyImageFilterViews(bool bAllViews) override;
  std::wstring GetVolumeFolder() const override { return m_strVolumeFolder; }
  std::wstring GetVolumeID() const override { return m_strVolumeID; }
  void CollectDataSetEntries(const std::wstring&, const std::wstring&, DataSetEntries& entries) override {
    entries.clear();
  }
  void SetSnapshotGalleryItems(CXTPControlGalleryItems* pItems) override { m_pSnapshotItems = pItems; }
  CrossSectionSelection GetCrossSectionSelection(const std::wstring&) override { return {}; }
  QWidget* CreateCustomMenuGallery(UINT) override { return nullptr; }
  void SetCurrentImageFilters(const std::wstring& name, bool bNotify) override;
  void ChangeToolMode(int nOption) override;
  bool GetToolModeOption() const override { return m_nToolOption != 0; }
  bool HasAirwayAnalysis() const override { return false; }
  bool IsAirwayAnalysisApplied() const override { return false; }
  void SetAirwayAnalysisApplied(bool) override {}
  void CopyAttitude(int, int) override {}
  bool IsVolumeAirwayReady() const override { return false; }
  void ResetAirway() override {}
  void SetAirwayRedraw(bool) override {}
  bool IsAirwayMarkingLocked() const override { return false; }
  void RemoveAirwayMarkings() override {}
  void NotifyAllSplines(int) override {}
  CView* GetApplicationSettingsView() const override { return nullptr; }
  CXTPControlGalleryItems* GetSnapshotGalleryItems() const override { return m_pSnapshotItems; }
  void InitCustomMenus(CXTPCommandBars*) override {}

  // Makes the proxy when there is none and initialises it (binding libRavoE.so beside the program).
  BOOL InitializeEngine() override;
  // No host link yet: stand-alone operation, which starts at once.
  BOOL InitializeNexaInterface() override;
  // Keeps the request and posts a progress begin and end to the layout tab view; nothing is
  // loaded yet.
  BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                const std::wstring& strCTTaskID, BOOL bUseCurrentVolumeFilter, double dWindowWidth,
                double dWindowCenter) override;

  CRenderingEngine* GetEngine() const { return m_pEngine.get(); }

  std::wstring m_strVolumeFolder;
  std::wstring m_strVolumeID;
  std::wstring m_strStatusID;
  std::wstring m_strImageFilters;

 private:
  class CEngineShutdown;
  std::unique_ptr<CEngineDocument> m_pEngineDoc;  // what the proxy reports to
  std::unique_ptr<CRenderingEngine> m_pEngine;
  std::unique_ptr<CEngineShutdown> m_pEngineProxy;
  CStandAloneHostLink m_hostLink;
  int m_nToolMode = TOOL_MODE_SELECT;
  int m_nToolOption = 0;
  int m_nCursorFlags = 6;
  CXTPControlGalleryItems* m_pSnapshotItems = nullptr;
};

// The view of the plain document: an empty client area.
class CPlainViewerView : public CView {
  DECLARE_DYNCREATE(CPlainViewerView)

 public:
  void OnDraw(CDC* pDC) override;
};
