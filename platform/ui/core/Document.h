// Documents and the views that show them. A document keeps its views (in the order they were
// added), a modified flag and a title; UpdateAllViews calls OnUpdate of every view but the sender,
// in that order, on the calling thread. The views are the widgets layer's CView; here they are
// only the interface the document calls.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/core/CmdTarget.h"

class CDocument;

namespace plat::ui {

class IDocumentView {
 public:
  // ::CObject: plat::CObject (the archive's) must not be found from inside plat::ui.
  virtual void OnDocumentUpdate(IDocumentView* pSender, LPARAM lHint, ::CObject* pHint) = 0;
  // The document the view shows changed (null when it is removed from it).
  virtual void OnDocumentAttached(CDocument* pDocument) = 0;

 protected:
  ~IDocumentView() = default;
};

}  // namespace plat::ui

class CDocument : public CCmdTarget {
  DECLARE_DYNCREATE(CDocument)

 public:
  CDocument();
  ~CDocument() override;

  // Starts the document afresh; TRUE on success. The default clears the modified flag.
  virtual BOOL OnNewDocument();
  // The document closes; the default detaches its views.
  virtual void OnCloseDocument();

  void AddView(plat::ui::IDocumentView* pView);     // ignored when already present
  void RemoveView(plat::ui::IDocumentView* pView);  // ignored when absent
  const std::vector<plat::ui::IDocumentView*>& GetViews() const { return m_views; }
  void UpdateAllViews(plat::ui::IDocumentView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  virtual BOOL IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified; }
  const std::wstring& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const std::wstring& title) { m_strTitle = title; }

 private:
  std::vector<plat::ui::IDocumentView*> m_views;
  BOOL m_bModified = FALSE;
  std::wstring m_strTitle;
};
