#include "viewer/app/StartupDocument.h"

#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"

IMPLEMENT_DYNCREATE(CPlainViewerDoc, CDocument)
IMPLEMENT_DYNCREATE(CPlainViewerView, CView)

CPlainViewerDoc::CPlainViewerDoc() = default;

CPlainViewerDoc::~CPlainViewerDoc() {
  if (m_pEngine) m_pEngine->Shutdown();
}

BOOL CPlainViewerDoc::InitializeEngine() {
  if (!m_pEngine) {
    m_pEngineDoc = std::make_unique<CSellanDoc>();
    m_pEngine = std::make_unique<CRenderingEngine>();
  }
  return m_pEngine->Initialize_(m_pEngineDoc.get());
}

BOOL CPlainViewerDoc::InitializeNexaInterface() { return TRUE; }

BOOL CPlainViewerDoc::LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                               const std::wstring& strStatusID, const std::wstring&, BOOL, double, double) {
  m_strVolumeFolder = strVolumeFolder;
  m_strVolumeID = strVolumeID;
  m_strStatusID = strStatusID;
  return TRUE;
}

void CPlainViewerView::OnDraw(CDC*) {}
