// What the application's start-up asks of its document once the main frame exists: start the
// rendering engine, start the host link, then load the data set. CPlainViewerDoc is the document
// of the template until the viewer's own document class takes over: it starts the engine through
// the proxy, runs without a host (stand-alone operation) and keeps the load request.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/core/Document.h"
#include "platform/ui/widgets/View.h"

class IStartupDocument {
 public:
  virtual BOOL InitializeEngine() = 0;
  virtual BOOL InitializeNexaInterface() = 0;
  virtual BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                        const std::wstring& strStatusID, const std::wstring& strCTTaskID,
                        BOOL bUseCurrentVolumeFilter, double dWindowWidth, double dWindowCenter) = 0;

 protected:
  ~IStartupDocument() = default;
};

class CRenderingEngine;
class CSellanDoc;

class CPlainViewerDoc : public CDocument, public IStartupDocument {
  DECLARE_DYNCREATE(CPlainViewerDoc)

 public:
  CPlainViewerDoc();
  ~CPlainViewerDoc() override;

  // Makes the proxy when there is none and initialises it (binding libRavoE.so beside the program).
  BOOL InitializeEngine() override;
  // No host link yet: stand-alone operation, which starts at once.
  BOOL InitializeNexaInterface() override;
  // Keeps the request; nothing is loaded yet.
  BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                const std::wstring& strCTTaskID, BOOL bUseCurrentVolumeFilter, double dWindowWidth,
                double dWindowCenter) override;

  CRenderingEngine* GetEngine() const { return m_pEngine.get(); }

  std::wstring m_strVolumeFolder;
  std::wstring m_strVolumeID;
  std::wstring m_strStatusID;

 private:
  std::unique_ptr<CSellanDoc> m_pEngineDoc;  // what the proxy reports to
  std::unique_ptr<CRenderingEngine> m_pEngine;
};

// The view of the plain document: an empty client area.
class CPlainViewerView : public CView {
  DECLARE_DYNCREATE(CPlainViewerView)

 public:
  void OnDraw(CDC* pDC) override;
};
