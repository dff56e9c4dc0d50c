// CFormView: a view that holds the controls of a dialog template, placed in dialog units (the
// dialog font's average character width / 4 and height / 8). The derived view makes its controls
// in OnInitialUpdate.
#pragma once
#include "platform/ui/widgets/View.h"

class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)

 public:
  explicit CFormView(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate) {}
  UINT GetTemplateId() const { return m_nIDTemplate; }

  // A rectangle of dialog units in pixels of this view's font.
  CRect MapDialogRect(int x, int y, int cx, int cy) const;

 private:
  UINT m_nIDTemplate;
};
