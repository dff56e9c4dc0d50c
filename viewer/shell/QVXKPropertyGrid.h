// CQVXKPropertyGrid: the viewer's property grid. m_bAllowVerbSplitter (true at construction) false
// makes the bar above the verbs panel answer "nothing" to the hit test, so it shows no sizing
// cursor and cannot be dragged.
#pragma once
#include "platform/uikit/PropertyGrid.h"

class CQVXKPropertyGrid : public CXTPPropertyGrid {
 public:
  CQVXKPropertyGrid();
  ~CQVXKPropertyGrid() override;

  int HitTest(QPoint pt) const override;

  bool m_bAllowVerbSplitter;
};
