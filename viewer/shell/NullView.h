// CNullView: an empty view for a splitter pane that must hold a view but shows nothing. The main
// frame's command routing recognises it by its run-time class and skips it.
#pragma once
#include "platform/ui/widgets/View.h"

class CNullView : public CView {
  DECLARE_DYNCREATE(CNullView)

 public:
  void OnDraw(CDC* pDC) override;
};
