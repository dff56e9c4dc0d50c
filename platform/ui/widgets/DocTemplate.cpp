/*
 * Builds a document, frame and view from run-time classes and ties them together. The frame takes
 * over the view, the document gets a plain pointer to it, and the template keeps document and
 * frame once all steps have succeeded.
 */
#include "platform/ui/widgets/DocTemplate.h"

CSingleDocTemplate::CSingleDocTemplate(const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                                       const CRuntimeClass* pViewClass)
    : m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() { CloseAllDocuments(); }

namespace {

template <class T>
std::unique_ptr<T> Make(const CRuntimeClass* pClass) {
  // Holds the object until the cast succeeds, so one of the wrong class is deleted here.
  std::unique_ptr<CObject> pObject(pClass ? pClass->CreateObject() : nullptr);
  if (auto* p = dynamic_cast<T*>(pObject.get())) {
    pObject.release();
    return std::unique_ptr<T>(p);
  }
  return nullptr;
}

}  // namespace

CDocument* CSingleDocTemplate::OpenDocumentFile(const wchar_t* lpszPathName, BOOL bMakeVisible) {
  if (lpszPathName) return nullptr;
  if (m_pDocument) {
    // One document: start it afresh in the same frame and view.
    if (!m_pDocument->OnNewDocument()) return nullptr;
    if (m_pFrame) m_pFrame->InitialUpdateFrame(m_pDocument.get(), bMakeVisible);
    return m_pDocument.get();
  }
  auto pDocument = Make<CDocument>(m_pDocClass);
  auto pFrame = Make<CFrameWnd>(m_pFrameClass);
  auto pView = Make<CView>(m_pViewClass);
  if (!pDocument || !pFrame || !pView) return nullptr;
  if (!pFrame->Create(nullptr, RECT{0, 0, 800, 600}, 0, false)) return nullptr;
  // CreateView takes the ownership away from pView, so the pointer for AddView is saved first.
  CView* pViewRaw = pView.get();
  if (!pFrame->CreateView(std::move(pView), 0xE900 /* AFX_IDW_PANE_FIRST */)) return nullptr;
  pDocument->AddView(pViewRaw);
  if (!pDocument->OnNewDocument()) {
    // On return the frame dies before the document and takes the view with it, so the document
    // must drop its pointer now.
    pDocument->RemoveView(pViewRaw);
    return nullptr;
  }
  m_pDocument = std::move(pDocument);
  m_pFrame = std::move(pFrame);
  m_pFrame->InitialUpdateFrame(m_pDocument.get(), bMakeVisible);
  return m_pDocument.get();
}

void CSingleDocTemplate::CloseAllDocuments() {
  // Closing the frame closed its document already.
  if (m_pDocument && m_pFrame && m_pFrame->GetWidget()) m_pDocument->OnCloseDocument();
  // The frame owns the view, which refers to the document, so it is freed first.
  m_pFrame.reset();
  m_pDocument.reset();
}
