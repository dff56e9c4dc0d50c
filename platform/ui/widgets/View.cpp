/*
 * Ties a window to its document: document updates invalidate the view, painting goes to OnDraw,
 * and commands pass on to the document.
 */
#include "platform/ui/widgets/View.h"

IMPLEMENT_DYNAMIC(CView, CObject)

CView::CView() = default;

CView::~CView() {
  // Otherwise the document would go on updating a destroyed view.
  if (m_pDocument) m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnDraw(CDC*) {}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  return m_pDocument ? m_pDocument->OnCmdMsg(nID, nCode, pExtra) : FALSE;
}

void CView::OnDocumentUpdate(plat::ui::IDocumentView* pSender, LPARAM lHint, CObject* pHint) {
  // A sender that is not a CView arrives as null.
  OnUpdate(dynamic_cast<CView*>(pSender), lHint, pHint);
}

void CView::OnDocumentAttached(CDocument* pDocument) { m_pDocument = pDocument; }
