/*
 * Starts the rendering engine, keeps the load request and tool state in members, and passes change
 * hints on to the views. InitializeEngine makes the engine objects, so GetEngineProxy returns null
 * until it has run; after that the frame can shut the engine down through the proxy. The view
 * paints nothing.
 */
#include "viewer/app/StartupDocument.h"

#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"
#include "viewer/shell/MainTabView.h"

IMPLEMENT_DYNCREATE(CPlainViewerDoc, CDocument)
IMPLEMENT_DYNCREATE(CPlainViewerView, CView)

namespace {

const plat::ui::NeutralTexts kDocumentTexts{
    {144, L"Do you want to save the changes to the current data set?"},
};

constexpr LPARAM kHintSelection = 0x2000;

}  // namespace

// The engine proxy's local shutdown, as the main frame asks for it.
class CPlainViewerDoc::CEngineShutdown : public IFrameEngineProxy {
 public:
  explicit CEngineShutdown(CRenderingEngine* pEngine) : m_pEngine(pEngine) {}
  void Shutdown() override { m_pEngine->Shutdown(); }

 private:
  // Not owned: the document holds both, and declares this proxy after the engine so that it is
  // destroyed first.
  CRenderingEngine* m_pEngine;
};

CPlainViewerDoc::CPlainViewerDoc() = default;

CPlainViewerDoc::~CPlainViewerDoc() {
  if (m_pEngine) m_pEngine->Shutdown();
}

BOOL CPlainViewerDoc::InitializeEngine() {
  // A second call reuses the same objects and only runs Initialize_ again, so pointers already
  // handed out stay valid.
  if (!m_pEngine) {
    m_pEngineDoc = std::make_unique<CEngineDocument>();
    m_pEngine = std::make_unique<CRenderingEngine>();
    m_pEngineProxy = std::make_unique<CEngineShutdown>(m_pEngine.get());
  }
  return m_pEngine->Initialize_(m_pEngineDoc.get());
}

BOOL CPlainViewerDoc::InitializeNexaInterface() { return TRUE; }

BOOL CPlainViewerDoc::LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                               const std::wstring& strStatusID, const std::wstring&, BOOL, double, double) {
  m_strVolumeFolder = strVolumeFolder;
  m_strVolumeID = strVolumeID;
  m_strStatusID = strStatusID;
  for (plat::ui::IDocumentView* pDocView : GetViews()) {
    if (auto* pTabView = dynamic_cast<CMainTabView*>(pDocView)) {
      // Posted, not sent: LoadData does not wait for the tab view to handle either message.
      pTabView->PostMessage(WMU_PROGRESS, CMainTabView::PROGRESS_BEGIN, 100);
      pTabView->PostMessage(WMU_PROGRESS, CMainTabView::PROGRESS_END, 0);
    }
  }
  return TRUE;
}

BOOL CPlainViewerDoc::SaveModified() {
  if (!IsModified()) return TRUE;
  std::wstring text;
  plat::ui::LoadString(144, text);
  const int result = AfxMessageBox(text, MB_YESNOCANCEL | MB_ICONQUESTION);
  if (result == IDCANCEL) return FALSE;
  // Yes and No both land here; clearing the flag keeps the next call from asking again.
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CPlainViewerDoc::DeleteContents() {
  m_strStatusID.clear();
  m_strImageFilters.clear();
}

IFrameEngineProxy* CPlainViewerDoc::GetEngineProxy() { return m_pEngineProxy.get(); }

void CPlainViewerDoc::SetToolMode(int nMode, int nOption) {
  m_nToolMode = nMode;
  m_nToolOption = nOption;
}

void CPlainViewerDoc::ChangeToolMode(int nOption) {
  if (m_nToolOption != nOption) SetToolMode(TOOL_MODE_SELECT, nOption);
}

void CPlainViewerDoc::UpdateViewsForObject(CObject* pObject) { UpdateAllViews(nullptr, kHintSelection, pObject); }

void CPlainViewerDoc::NotifyImageFilterViews(bool bAllViews) {
  // The two hints differ in bits 0x10000 and 0x100, set only when bAllViews is false; the null
  // sender leaves no view out.
  UpdateAllViews(nullptr, bAllViews ? 0x40008000 : 0x40018100, nullptr);
}

void CPlainViewerDoc::SetCurrentImageFilters(const std::wstring& name, bool) { m_strImageFilters = name; }

void CPlainViewerView::OnDraw(CDC*) {}
