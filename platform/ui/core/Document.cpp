#include "platform/ui/core/Document.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CDocument, CObject)

CDocument::CDocument() = default;

CDocument::~CDocument() {
  // Views outlive nothing of ours: tell them the document is gone.
  const auto views = m_views;
  m_views.clear();
  for (auto* pView : views) pView->OnDocumentAttached(nullptr);
}

BOOL CDocument::OnNewDocument() {
  SetModifiedFlag(FALSE);
  return TRUE;
}

void CDocument::OnCloseDocument() {
  const auto views = m_views;
  m_views.clear();
  for (auto* pView : views) pView->OnDocumentAttached(nullptr);
}

void CDocument::AddView(plat::ui::IDocumentView* pView) {
  if (!pView || std::find(m_views.begin(), m_views.end(), pView) != m_views.end()) return;
  m_views.push_back(pView);
  pView->OnDocumentAttached(this);
}

void CDocument::RemoveView(plat::ui::IDocumentView* pView) {
  const auto it = std::find(m_views.begin(), m_views.end(), pView);
  if (it == m_views.end()) return;
  m_views.erase(it);
  pView->OnDocumentAttached(nullptr);
}

void CDocument::UpdateAllViews(plat::ui::IDocumentView* pSender, LPARAM lHint, CObject* pHint) {
  // A view may leave the document while it updates: walk a copy, skip the ones that left.
  const auto views = m_views;
  for (auto* pView : views) {
    if (pView == pSender) continue;
    if (std::find(m_views.begin(), m_views.end(), pView) == m_views.end()) continue;
    pView->OnDocumentUpdate(pSender, lHint, pHint);
  }
}
