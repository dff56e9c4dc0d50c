/*
 * Registers the view for creation by its run-time class; painting draws nothing.
 */
#include "viewer/shell/NullView.h"

IMPLEMENT_DYNCREATE(CNullView, CView)

void CNullView::OnDraw(CDC*) {}
