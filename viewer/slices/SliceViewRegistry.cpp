// The slice views by class name, for frames that make their panes by name.
#include "viewer/slices/AxialView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/TMJAxialView.h"

void RegisterSliceViews() {
  static const CClassInit axialView(RUNTIME_CLASS(CAxialView));
  static const CClassInit tmjAxialView(RUNTIME_CLASS(CTMJAxialView));
  static const CClassInit panoramaView(RUNTIME_CLASS(CPanoramaView));
  // Image windows open their measurement windows through the slice views' frame.
  RegisterMeasurementWindow();
}
