/*
 * Holds the installed colour dialog service in one process-wide pointer and counts the redraws
 * caused by setting a control's colour.
 */
#include "viewer/model/ColorControls.h"

namespace {
IColorDialogService* g_pColorDialogService = nullptr;
}

void SetColorDialogService(IColorDialogService* pService) { g_pColorDialogService = pService; }
IColorDialogService* GetColorDialogService() { return g_pColorDialogService; }

void CColorControl::SetColor(COLORREF color) {
  // A new selector holds 0, so setting 0 first counts no redraw.
  if (m_style == Style::Selector && color == m_color) return;
  m_color = color;
  ++m_redraws;
}
