// CView: a window showing a document. The document calls OnUpdate (through UpdateAllViews) of every
// view but the sender; the default OnUpdate invalidates the view, whose paint handler calls OnDraw.
// Commands route to the view's own table (a subclass's OnCmdMsg), then to its document.
#pragma once
#include "platform/ui/core/Document.h"
#include "platform/ui/widgets/Wnd.h"

class CView : public CWnd, public plat::ui::IDocumentView {
  DECLARE_DYNAMIC(CView)

 public:
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }

  virtual void OnInitialUpdate();  // the default calls OnUpdate(nullptr, 0, nullptr)
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  virtual void OnDraw(CDC* pDC);

  void OnPaint() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

 private:
  void OnDocumentUpdate(plat::ui::IDocumentView* pSender, LPARAM lHint, CObject* pHint) final;
  void OnDocumentAttached(CDocument* pDocument) final;

  CDocument* m_pDocument = nullptr;
};
