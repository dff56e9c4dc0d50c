// The single document template: the classes of the application's document, frame and view (by
// their run-time classes, which must be creatable). OpenDocumentFile(nullptr) starts a new document:
// the first call makes the document, the frame and the view; later calls reuse them and start the
// document afresh (OnNewDocument). The template owns the document and the frame.
#pragma once
#include <memory>

#include "platform/ui/core/Document.h"
#include "platform/ui/widgets/FrameWnd.h"

class CSingleDocTemplate {
 public:
  CSingleDocTemplate(const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
                     const CRuntimeClass* pViewClass);
  ~CSingleDocTemplate();
  CSingleDocTemplate(const CSingleDocTemplate&) = delete;
  CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

  // The document, or null when a class cannot be created or OnNewDocument fails (nothing stays
  // made then). Only new documents: a path is refused.
  CDocument* OpenDocumentFile(const wchar_t* lpszPathName, BOOL bMakeVisible = TRUE);
  CDocument* GetDocument() const { return m_pDocument.get(); }
  CFrameWnd* GetFrame() const { return m_pFrame.get(); }
  // Closes the document (unless its frame was closed, which closed it) and frees both.
  void CloseAllDocuments();

 private:
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
  std::unique_ptr<CFrameWnd> m_pFrame;
  std::unique_ptr<CDocument> m_pDocument;
};
