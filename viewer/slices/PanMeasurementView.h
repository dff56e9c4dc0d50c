// CPanMeasurementView: the measurement view of a panorama window. It is a measurement view whose
// frozen image window is a copy of the source panorama window (strips, band state, ruler scale
// and curve key kept) with both line cursors hidden, and whose filter chain is a copy of the
// source view's. UI thread only.
#pragma once
#include "viewer/slices/MeasurementView.h"

class CPanBitmapWnd;

class CPanMeasurementView : public CMeasurementView {
 public:
  CPanMeasurementView(CPanBitmapWnd* pSource, CSellanDoc* pDoc, CImageFilters* pSourceFilters);
};
