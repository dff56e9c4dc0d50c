// CArchCurveSettings: the least of a dental-arch curve the document keeps so far: its selection,
// sampling accuracy, display colours, the mid-sagittal line and cross-section version settings, the
// attitude it follows and its comment. The spline collection stores the three curves by key.
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/model/Vector2D.h"

class CDC;

class CArchCurveSettings {
 public:
  void ClearPoints() { m_bCalculated = FALSE; }
  BOOL IsSelected() const { return m_bSelected; }
  void SetSelected(BOOL bSelected) { m_bSelected = bSelected; }
  void Draw2D(const C3DSlicePlane&, const C2DVectorD&, CDC*, DWORD) {}
  BOOL HitTest(const C3DSlicePlane&, const C2DVectorD&, const C2DVectorD&, CDC*) { return FALSE; }
  template <class View>
  void RegisterView(View*) {}
  template <class View>
  void UnregisterView(View*) {}
  void NotifyViews(void*, LPARAM, void*) {}
  void PostToViews(UINT, WPARAM, LPARAM) {}
  void SetAxialViewResetFlag() {}

  void ShowMidSagittalLine(BOOL bShow) { m_bMidSagittalLineEnabled = bShow; }
  void SetCrossSectionVersion(int iVersion) { m_iCrossSectionVersion = iVersion; }

  BOOL m_bCalculated = FALSE;
  float m_fAccuracy = 0.5f;
  COLORREF crLine = 0x0000FFFF;
  COLORREF crPoints = 0x000000FF;
  COLORREF m_crCurrentCrossSection = 0x00FF0000;
  COLORREF m_crCrossSectionSelection = 0x0000FFFF;
  BOOL m_bMidSagittalLineEnabled = TRUE;
  int m_iCrossSectionVersion = 1;
  int m_iAttitude = -1;  // index of the document's attitude it follows
  BOOL m_bMainArch = FALSE;
  std::wstring strComment;

 private:
  BOOL m_bSelected = FALSE;
};
