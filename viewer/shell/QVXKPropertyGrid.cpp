/*
 * Lets the base grid do each hit test and replaces one answer while the flag is false.
 */
#include "viewer/shell/QVXKPropertyGrid.h"

CQVXKPropertyGrid::CQVXKPropertyGrid() : m_bAllowVerbSplitter(true) {}
CQVXKPropertyGrid::~CQVXKPropertyGrid() = default;

int CQVXKPropertyGrid::HitTest(QPoint pt) const {
  const int hit = CXTPPropertyGrid::HitTest(pt);
  return !m_bAllowVerbSplitter && hit == xtpGridHitVerbsSplitter ? xtpGridHitError : hit;
}
