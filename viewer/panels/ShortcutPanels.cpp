/*
 * Registers five panel classes through function-local statics, so the first call makes them
 * available by name and repeated calls change nothing; it must run before a pane asks for one of
 * them.
 */
#include "viewer/panels/ShortcutPanels.h"

#include "viewer/panels/AnnotationReportView.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/AnnotationToolsView.h"
#include "viewer/panels/OverlayView.h"
#include "viewer/panels/SLNRLayoutView.h"

void RegisterShortcutPanels() {
  static const CClassInit tools(RUNTIME_CLASS(CAnnotationToolsView));
  static const CClassInit overlays(RUNTIME_CLASS(COverlayView));
  static const CClassInit layout(RUNTIME_CLASS(CSLNRLayoutView));
  static const CClassInit list(RUNTIME_CLASS(CAnnotationReportView));
  static const CClassInit settings(RUNTIME_CLASS(CApplicationSettingsView));
}
