/*
 * Converts dialog units to pixels with the view's font, or the default font before the widget
 * exists.
 */
#include "platform/ui/widgets/FormView.h"

#include "platform/ui/widgets/DialogUnits.h"

IMPLEMENT_DYNAMIC(CFormView, CView)

CRect CFormView::MapDialogRect(int x, int y, int cx, int cy) const {
  const plat::ui::CDialogUnits units(GetWidget() ? GetWidget()->font() : QFont());
  // Converts edges, not sizes, so adjoining rectangles share the same pixel edge.
  return CRect(units.X(x), units.Y(y), units.X(x + cx), units.Y(y + cy));
}
